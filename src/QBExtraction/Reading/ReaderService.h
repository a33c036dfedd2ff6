#pragma once

#include <QByteArray>

#include <functional>

namespace qb::extraction {

// Requests and replies between the pool and a reader process travel as
// frames, both ways:
//
//   frame := length (8 bytes, unsigned, little-endian) bytes[length]
//
// A frame longer than this, or one cut short by the end of the stream, is
// broken; the side that reads it gives up on the other.
//
// Before it runs a request the reader says it has taken it: eight bytes of
// `readerTakenMark`, a length no frame can have. A request never taken was
// never run, so the pool may send it to another process.
inline constexpr qint64 maxReaderFrameBytes = qint64(512) << 20;
inline constexpr unsigned char readerTakenMark = 0xff;

// The reader process's side of the pool: reads each request from standard
// input, answers it with `handler`'s reply on standard output, and returns 0
// when standard input closes (1 on a broken frame, or when a reply cannot be
// written).
//
// Before the first request it moves the protocol to private descriptors:
// standard output then goes to standard error and standard input reads
// nothing, so a library that prints or reads cannot disturb the frames. It
// ignores SIGPIPE for the whole process (an answer to a pool that has gone
// fails with 1 instead). When the pool's end of standard input goes away
// while `handler` runs, the process ends at once with status 1: nobody waits
// for that answer, and a parser that hangs must not outlive the application.
//
// Requires: called once, from the reader executable's main thread.
int serveReaderRequests(const std::function<QByteArray(const QByteArray& request)>& handler);

} // namespace qb::extraction
