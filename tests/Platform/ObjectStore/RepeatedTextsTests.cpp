#include "Platform/ObjectStore/RepeatedTexts.h"

#include <gtest/gtest.h>

#include <string>

using qb::objectstore::RepeatedTexts;

namespace {

std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

TEST(RepeatedTexts, aRepeatedValueIsOneSharedStringAndEveryValueReadsAsStored)
{
    RepeatedTexts texts;
    // Each from its own buffer, as a statement's column gives them.
    const QByteArray first = QByteArrayLiteral("Caf\xC3\xA9 Nord");
    const QByteArray again = QByteArray(first.constData(), first.size());
    const QString a = texts.text(view(first));
    const QString b = texts.text(view(again));
    EXPECT_EQ(a, QStringLiteral("Café Nord"));
    EXPECT_EQ(b, a);
    EXPECT_EQ(a.constData(), b.constData());
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("EUR"))), QStringLiteral("EUR"));
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("EURO"))), QStringLiteral("EURO"));
    EXPECT_TRUE(texts.text(std::string_view()).isEmpty());
    // A leading U+FEFF is part of a stored text, as the statement reads it.
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("\xEF\xBB\xBFZeta"))),
              QString(QChar(0xFEFF)) + QStringLiteral("Zeta"));
}

TEST(RepeatedTexts, longTextsAndValuesPastTheLimitAreDecodedAsTheyCome)
{
    RepeatedTexts texts;
    const QByteArray longText(200, 'x');
    const QString a = texts.text(view(longText));
    const QString b = texts.text(view(longText));
    EXPECT_EQ(a, QString(200, u'x'));
    EXPECT_EQ(b, a);
    EXPECT_NE(a.constData(), b.constData());
    // Many different values: each still reads as itself.
    for (int i = 0; i < 10'000; ++i) {
        const QByteArray bytes = QByteArray::number(i);
        ASSERT_EQ(texts.text(view(bytes)), QString::number(i));
    }
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("17"))), QStringLiteral("17"));
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("9999"))), QStringLiteral("9999"));
}

TEST(RepeatedTexts, aFewValuesAndTheManyAfterThemAreEachOneSharedString)
{
    RepeatedTexts texts;
    // The first values are found by their bytes, the later ones by a hash:
    // each is shared from its second reading on, whichever way.
    QList<QString> first;
    for (int i = 0; i < 20; ++i) {
        const QByteArray bytes = QByteArrayLiteral("code-") + QByteArray::number(i);
        first.append(texts.text(view(bytes)));
        ASSERT_EQ(first.last(), QString::fromLatin1(bytes));
    }
    for (int i = 19; i >= 0; --i) {
        const QByteArray bytes = QByteArrayLiteral("code-") + QByteArray::number(i);
        const QString again = texts.text(view(bytes));
        EXPECT_EQ(again, first[i]);
        EXPECT_EQ(again.constData(), first[i].constData()) << i;
    }
    // A prefix or an extension of a value is a value of its own.
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("code-"))), QStringLiteral("code-"));
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("code-10"))), QStringLiteral("code-10"));
    EXPECT_EQ(texts.text(view(QByteArrayLiteral("code-100"))), QStringLiteral("code-100"));
}

} // namespace
