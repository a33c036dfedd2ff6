#pragma once

#include <QImage>

#include <functional>

// Pixel steps of preparing a page for recognition that leptonica would do
// bit plane by bit plane, done here row by row on the grey picture in one
// pass. Each gives exactly what its leptonica counterpart gives; the
// counterparts are named so that tests can hold them to it. The strips and
// pairs of steps that run beside each other are here too.
namespace qb::platform::recognition {

// Makes white, in `picture` (8-bit grey), the long horizontal runs of ink:
// the pixels darker than `level`, with gaps narrower than `gap` pixels
// closed, that stand in runs of at least `length` pixels, closed gaps
// included. This is leptonica's closing by a brick `gap` wide and one high
// followed by an opening by one `length` wide (pixCloseBrick, pixOpenBrick,
// with their default boundary), whose set is made white; as there, the
// closing never reaches the first `gap` / 2 columns or the last (`gap` - 1)
// / 2. A row is looked at once, where the two bit-plane operations shift
// the whole picture once for each pixel of their bricks.
// Rows are whitened in strips on up to `threads` threads (see inStrips).
// Requires: `picture` is Format_Grayscale8, `gap` and `length` at least 1.
void whitenLongRuns(QImage& picture, int level, int gap, int length, int threads = 1);

// The threads that a page's pixel steps are split over: the machine's
// cores, at most four (the steps are bound by memory beyond that).
int pixelThreads();

// Calls `step(first, end)` once for each of the strips that the rows
// [0, `rows`) are cut into, in no fixed order, on up to `threads` threads (the
// caller's among them, the others lowered), each strip at least `leastRows`
// rows, or all rows in one strip on one thread. Each strip must write only
// its own rows, so that the outcome is that of one call over all rows.
// Every thread has ended when this returns; the exception of the first
// strip that threw is passed on.
void inStrips(int rows, int threads, const std::function<void(int first, int end)>& step, int leastRows = 64);

// Calls `first` and `second`, the second on a thread of its own (lowered)
// when `threads` is above one, as inStrips does.
void bothAtOnce(const std::function<void()>& first, const std::function<void()>& second, int threads);

} // namespace qb::platform::recognition
