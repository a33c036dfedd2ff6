#pragma once

#include <QString>

#include <exception>
#include <string>

namespace qb::foundation {

// Why JSON could not be read or written, with where it happened.
//
// The kinds follow the platform's coding errors: a value of the wrong JSON
// type, a required key that is missing, a null where a value is required,
// data that is not valid (malformed JSON, an unknown enumeration value, a
// number that does not fit, input over the size or depth limit), and a value
// that has no JSON form (a non-finite double, on writing).
//
// Decoding code throws it; the entry points in JsonCoding.h catch it and
// return it as a value.
class JsonError : public std::exception {
public:
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted, invalidValue };

    JsonError(Kind kind, QString codingPath, QString message);

    Kind kind() const { return kind_; }
    // Dotted path from the top ("fields.Index 3.source"); empty at the top.
    const QString& codingPath() const { return codingPath_; }
    const QString& message() const { return message_; }
    // One sentence naming kind, path and message.
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    static const char* kindName(Kind kind);

private:
    Kind kind_;
    QString codingPath_;
    QString message_;
    std::string what_;
};

} // namespace qb::foundation
