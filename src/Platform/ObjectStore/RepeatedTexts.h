#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <string_view>
#include <vector>

namespace qb::objectstore {

// The texts of one column of a long read, made once per different value: a
// column of a hundred thousand rows holds a few hundred merchants and a few
// currency codes, and each row then shares its value's string instead of
// decoding and allocating its own. Long texts and columns of mostly
// different values are decoded as they come. Not thread-safe: one per read.
class RepeatedTexts {
public:
    // The text of `utf8`, decoded as SqliteDatabase::Statement::text does.
    QString text(std::string_view utf8);

private:
    static constexpr std::size_t kLongest = 64;
    static constexpr qsizetype kMostValues = 4096;
    // Up to this many values (currency codes, a few enumerated raw values)
    // are found by comparing bytes, which is quicker than hashing them.
    static constexpr std::size_t kFewValues = 8;

    // Keys view the bytes of `kept`, whose buffers never move.
    QHash<QByteArrayView, QString> made_;
    std::vector<QByteArray> kept_;
    // The strings of the first kFewValues values, in the order of `kept_`.
    std::vector<QString> few_;
};

} // namespace qb::objectstore
