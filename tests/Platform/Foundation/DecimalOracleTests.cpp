#include "Platform/Foundation/Decimal.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using qb::foundation::Decimal;

namespace {

// Random operands of every shape the arithmetic has separate paths for:
// short and full-length mantissas, trailing zeros, both signs, exponents near
// and far apart, and near-equal pairs whose difference cancels digits.
class OperandGenerator {
public:
    explicit OperandGenerator(unsigned seed)
        : rng_(seed)
    {}

    std::string next(int maxExponent)
    {
        const std::string digits = mantissaDigits();
        const int exponent = std::uniform_int_distribution<int>(-maxExponent, maxExponent)(rng_);
        return signed_(digits + "e" + std::to_string(exponent));
    }

    // An operand whose leading digit stands at 10^top, shortened where its
    // last digit would fall below the smallest exponent, so it reads exactly.
    std::string at(int top)
    {
        std::string digits = mantissaDigits();
        const int room = top - Decimal::minExponent + 1;
        if (static_cast<int>(digits.size()) > room)
            digits.resize(static_cast<std::size_t>(room));
        const int exponent = top - static_cast<int>(digits.size()) + 1;
        return signed_(digits + "e" + std::to_string(exponent));
    }

    // A value close to `a`: the same digits with a small change at the end.
    std::string near(const std::string& a)
    {
        const Decimal value = *Decimal::fromString(std::string_view(a));
        const int exponent = value.exponent() - std::uniform_int_distribution<int>(0, 3)(rng_);
        const int delta = std::uniform_int_distribution<int>(-9, 9)(rng_);
        const Decimal nudged =
            value +
            Decimal::fromParts(delta < 0, static_cast<unsigned>(delta < 0 ? -delta : delta), exponent);
        return nudged.isZero() ? a : nudged.toStdString();
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

private:
    std::string mantissaDigits()
    {
        std::uniform_int_distribution<int> lengthDist(1, 38);
        std::uniform_int_distribution<int> shapeDist(0, 9);
        const int shape = shapeDist(rng_);
        int length = shape < 3 ? std::uniform_int_distribution<int>(1, 8)(rng_) : lengthDist(rng_);
        std::string digits;
        std::uniform_int_distribution<int> digitDist(0, 9);
        digits.push_back(static_cast<char>('1' + std::uniform_int_distribution<int>(0, 8)(rng_)));
        for (int i = 1; i < length; ++i)
            digits.push_back(static_cast<char>('0' + digitDist(rng_)));
        if (shape == 9) {
            // Runs of nines and zeros make carries and trailing zeros likely.
            for (char& c : digits)
                c = (c > '4') ? '9' : '0';
            digits[0] = '9';
        }
        return digits;
    }

    std::string signed_(const std::string& magnitude)
    {
        const bool negative = std::uniform_int_distribution<int>(0, 1)(rng_) == 1;
        return (negative ? "-" : "") + magnitude;
    }

    std::mt19937 rng_;
};

struct Case {
    std::string op, a, b;
};

Decimal apply(const Case& c)
{
    const Decimal a = *Decimal::fromString(std::string_view(c.a));
    if (c.op == "round")
        return a.rounded(std::stoi(c.b));
    const Decimal b = *Decimal::fromString(std::string_view(c.b));
    if (c.op == "add")
        return a + b;
    if (c.op == "sub")
        return a - b;
    if (c.op == "mul")
        return a * b;
    return a / b;
}

std::vector<Case> makeCases(unsigned seed, int perOperation)
{
    OperandGenerator gen(seed);
    std::vector<Case> cases = {
        {"div", "200", "120"},     {"div", "700", "107"},    {"mul", "100", "7"},      {"div", "1", "3"},
        {"div", "-2", "3"},        {"add", "1e50", "1e-50"}, {"sub", "1e50", "1e-50"}, {"sub", "1", "1e-80"},
        {"add", "-1e30", "1e-60"}, {"round", "1.005", "2"},  {"round", "-2.5", "0"},   {"div", "1", "7"},
    };
    for (const char* op : {"add", "sub", "mul", "div"}) {
        for (int i = 0; i < perOperation; ++i) {
            // Mostly moderate exponents, some large ones.
            const int range = gen.pick(0, 4) == 0 ? 60 : 20;
            std::string a = gen.next(range);
            std::string b = gen.pick(0, 5) == 0 ? gen.near(a) : gen.next(range);
            if (gen.pick(0, 9) == 0)
                b = gen.next(2) + "0"; // far exponent gaps against short numbers
            cases.push_back({op, a, b});
        }
    }
    for (int i = 0; i < perOperation; ++i)
        cases.push_back({"round", gen.next(20), std::to_string(gen.pick(-5, 30))});
    // Products and quotients from about 10^-85 down to below the smallest
    // digit: under 10^-91 they round at 10^-128 instead of their 38th digit.
    // Rounding twice goes wrong most often just below 10^-91, where a single
    // digit lies between the two rounding places, so half the cases land there.
    cases.push_back({"div", "-7.5344E-123", "4.7597863690560637181307889631056E-31"});
    for (int i = 0; i < perOperation; ++i) {
        const int result = gen.pick(0, 1) == 0 ? gen.pick(Decimal::minExponent - 4, -85) : gen.pick(-94, -91);
        const int top = gen.pick(Decimal::minExponent, 0);
        cases.push_back({"mul", gen.at(top), gen.at(std::max(result - top, Decimal::minExponent))});
        const int dividendTop = gen.pick(Decimal::minExponent, -40);
        cases.push_back({"div", gen.at(dividendTop), gen.at(dividendTop - result)});
    }
    return cases;
}

TEST(DecimalOracle, agreesDigitForDigitWithPythonDecimal)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed as the independent oracle (./dev installs it)";

    const std::vector<Case> cases = makeCases(20261216, 4000);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("cases.txt"));
    const QString output = dir.filePath(QStringLiteral("results.txt"));
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const Case& c : cases)
            file.write((c.op + " " + c.a + " " + c.b + "\n").c_str());
    }
    QProcess process;
    process.start(python, {QStringLiteral(QB_TEST_DATA_DIR "/decimal_oracle.py"), input, output});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    QFile results(output);
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    std::size_t checked = 0;
    int failures = 0;
    for (const Case& c : cases) {
        const std::string expectedText = results.readLine().trimmed().toStdString();
        // Reading the oracle's text applies the same range rules as the
        // arithmetic, so results beyond the range compare as NaN on both sides.
        const Decimal expected = *Decimal::fromString(std::string_view(expectedText));
        const Decimal actual = apply(c);
        const bool same = expected.isNaN() ? actual.isNaN() : actual == expected;
        if (!same && ++failures <= 20) {
            ADD_FAILURE() << c.op << " " << c.a << " " << c.b << ": expected " << expectedText << ", got "
                          << actual.toStdString();
        }
        if (same && !expected.isNaN()) {
            EXPECT_EQ(actual.toStdString(), expected.toStdString());
        }
        ++checked;
    }
    EXPECT_EQ(checked, cases.size());
    EXPECT_EQ(failures, 0);
}

} // namespace
