#pragma once

#include "JsonError.h"
#include "JsonValue.h"
#include "Result.h"

#include <QByteArray>

namespace qb::foundation::json {

// Bounds checked before and while parsing, so hostile input cannot exhaust
// memory or the stack.
struct ReadLimits {
    // Largest input accepted, in bytes. Agent messages are at most 64 MiB.
    qsizetype maxBytes = 64 * 1024 * 1024;
    // Deepest nesting of arrays and objects accepted.
    int maxDepth = 256;
};

// Reads one JSON text (RFC 8259; any value at the top, surrounded only by
// white space). Strings must be valid UTF-8; "\u" escapes must pair their
// surrogates. A repeated key keeps its first place and its last value.
// Fails with dataCorrupted and the byte offset of the fault.
Result<JsonValue, JsonError> parse(const QByteArray& bytes, const ReadLimits& limits = {});

// Writes compact JSON the way the platform's encoder does by default: no
// white space, keys in insertion order, "/" escaped as "\/", other
// non-ASCII characters as UTF-8.
QByteArray write(const JsonValue& value);

// How write() may differ from the platform encoder's defaults.
struct WriteOptions {
    // Two-space indentation, one member or element per line, " : " between
    // key and value; empty objects and arrays stay "{}" and "[]".
    bool prettyPrinted = false;
    // Object keys in plain code-unit order instead of insertion order.
    bool sortedKeys = false;
    // "/" written as "\/" (the default) or as itself.
    bool escapesSlashes = true;
};
QByteArray write(const JsonValue& value, const WriteOptions& options);

} // namespace qb::foundation::json
