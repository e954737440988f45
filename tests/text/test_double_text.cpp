// WriteDouble6 must write exactly what std::to_chars writes with six
// significant digits: results files written before and after must not differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CXMLArchive.h"
#include "DoubleText.h"

namespace {

std::string Expected(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string Written(double value)
{
    char text[64];
    return std::string(text, WriteDouble6(text, text + sizeof text, value));
}

} // namespace

TEST(DoubleText, SameTextAsToCharsForChosenValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               10.0,
                               100000.0,
                               999999.0,
                               1000000.0,
                               999999.5,
                               9999995.0,
                               123456.5,
                               0.0001,
                               0.00001,
                               0.000099999951,
                               0.00099999949,
                               1.000005,
                               1.0000050000001,
                               0.1234565,
                               2.5,
                               0.001953125,
                               1953125.0,
                               -3.88973e-06,
                               1e-22,
                               1e-23,
                               1e31,
                               1e32,
                               5e-324,
                               1.7976931348623157e308,
                               123456789.0,
                               0.1,
                               0.3,
                               1.0 / 3.0,
                               inf,
                               -inf,
                               std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(Written(value), Expected(value)) << value;
}

TEST(DoubleText, SameTextAsToCharsForRandomValues)
{
    std::mt19937_64 rng(7);
    // Any bit pattern: every exponent, subnormals, NaNs.
    for (int i = 0; i < 300000; ++i) {
        const double value = std::bit_cast<double>(rng());
        ASSERT_EQ(Written(value), Expected(value)) << std::bit_cast<uint64_t>(value);
    }
    // Volts and microvolts, the values averages hold.
    std::uniform_real_distribution<double> exponent(-9.0, 3.0);
    for (int i = 0; i < 300000; ++i) {
        const double value = std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1);
        ASSERT_EQ(Written(value), Expected(value)) << value;
    }
    // Decimal ties and their neighbours: six digits and a trailing 5.
    for (int i = 0; i < 100000; ++i) {
        const double tie = (static_cast<double>(rng() % 9000000 + 1000000) + 0.5) *
                           std::pow(10.0, static_cast<int>(rng() % 30) - 15);
        for (const double value :
             {tie, std::nextafter(tie, 0.0), std::nextafter(tie, std::numeric_limits<double>::infinity())})
            ASSERT_EQ(Written(value), Expected(value)) << value;
    }
}

// The values a results file holds: averages of AD samples in volts, made as
// the averager makes them, (sum / count - AD zero) * volts per step, with the
// two conversions of the generated plates (16 bits at 62.5 nV per step, 12
// bits at 1 uV). Every beat count and every sum near the baseline and the Na
// fall; the texts must match to the byte, so the results files do.
TEST(DoubleText, SameTextAsToCharsForAveragesOfAPlate)
{
    struct Conversion
    {
        double zero;
        double voltsPerStep;
    };
    std::mt19937_64 rng(11);
    for (const Conversion c : {Conversion{32768.0, 6.2485694666971844e-08}, Conversion{2048.0, 1e-06}}) {
        for (int count = 1; count <= 40; ++count) {
            for (int i = 0; i < 20000; ++i) {
                // Within +-20000 steps of zero at every beat.
                const auto span = static_cast<uint64_t>(40000 * count + 1);
                const int64_t sum = static_cast<int64_t>(c.zero) * count +
                                    static_cast<int64_t>(rng() % span) - 20000LL * count;
                const double value = (static_cast<double>(sum) / count - c.zero) * c.voltsPerStep;
                ASSERT_EQ(Written(value), Expected(value)) << "count " << count << ", sum " << sum;
            }
        }
    }
}

// Written straight into the results archive's buffer: the same text, each
// number followed by its separator, however the numbers fall on the buffer's
// end.
TEST(DoubleText, ListInTheArchiveIsTheTextOfEachNumber)
{
    std::mt19937_64 rng(5);
    std::vector<double> values;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const double value =
            i % 7 == 0 ? std::bit_cast<double>(rng()) : (static_cast<double>(rng() % 2000) - 1000.0) * 1e-7;
        values.push_back(value);
        expected += Expected(value) + ";";
    }
    for (const size_t bufferSize : {size_t{16}, size_t{33}, size_t{100}, size_t{255}, size_t{256},
                                    size_t{270}, size_t{400}, size_t{4096}}) {
        CFileBuffer out;
        out.OpenMemoryOutput();
        {
            CXMLArchive ar(out, enXMLMode::Write, bufferSize);
            ar.BeginElement("Ave").WriteDouble6List(values.data(), values.size(), ';').EndElement();
            ar.BeginElement("Empty").WriteDouble6List(values.data(), 0, ';').EndElement();
        }
        EXPECT_EQ(out.GetMemoryOutput(), "<Ave>" + expected + "</Ave><Empty></Empty>")
            << "buffer " << bufferSize;
    }
}

// Blocks of numbers are worked out side by side where the processor can: the
// text must still be that of each number. Values of every kind are mixed into
// each block (zeros, ties, huge and tiny ones, NaNs), so that lanes the block
// hands back to the single path sit between the ordinary ones.
TEST(DoubleText, BlockIsTheTextOfEachNumber)
{
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> exponent(-13.0, 8.0);
    const auto draw = [&]() -> double {
        switch (rng() % 8) {
        case 0:
            return std::bit_cast<double>(rng());
        case 1: {
            // A decimal tie of six digits, or a neighbour of one.
            const double tie = (static_cast<double>(rng() % 9000000 + 1000000) + 0.5) *
                               std::pow(10.0, static_cast<int>(rng() % 24) - 18);
            const int side = static_cast<int>(rng() % 3);
            return side == 0 ? tie : std::nextafter(tie, side == 1 ? 0.0 : 1e300);
        }
        case 2: {
            // Around the powers of ten where the exponent guess is one short
            // and where the rounding carries into a seventh digit.
            const double power = std::pow(10.0, static_cast<int>(rng() % 24) - 14);
            const double near[] = {power, std::nextafter(power, 0.0), power * 0.9999995,
                                   std::nextafter(power * 0.9999995, 1e300), power * 0.99999949};
            return near[rng() % 5] * (rng() % 2 ? 1 : -1);
        }
        case 3:
            return (rng() % 2 ? 0.0 : -0.0);
        default:
            return std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1);
        }
    };
    std::vector<double> values(kWriteDouble6Block);
    std::vector<char> text(kWriteDouble6BlockRoom + 8);
    for (int round = 0; round < 200000; ++round) {
        std::string expected;
        for (double& value : values) {
            value = draw();
            expected += Expected(value) + ";";
        }
        std::fill(text.begin(), text.end(), 'z');
        char* end = WriteDouble6Block(text.data(), values.data(), ';');
        ASSERT_EQ(std::string(text.data(), end), expected) << "round " << round;
        for (auto i = static_cast<size_t>(kWriteDouble6BlockRoom); i < text.size(); ++i)
            ASSERT_EQ(text[i], 'z') << "written beyond the room, round " << round;
    }
}

// The averages of a plate, block by block.
TEST(DoubleText, BlockIsTheTextOfAPlatesAverages)
{
    std::mt19937_64 rng(17);
    std::vector<double> values(kWriteDouble6Block);
    std::vector<char> text(kWriteDouble6BlockRoom);
    for (const double voltsPerStep : {6.2485694666971844e-08, 1e-06}) {
        for (int count = 1; count <= 400; count += (count < 40 ? 1 : 37)) {
            for (int round = 0; round < 2000; ++round) {
                std::string expected;
                for (double& value : values) {
                    const int64_t sum =
                        static_cast<int64_t>(rng() % static_cast<uint64_t>(40000 * count + 1)) -
                        20000LL * count;
                    value = static_cast<double>(sum) / count * voltsPerStep;
                    expected += Expected(value) + ";";
                }
                char* end = WriteDouble6Block(text.data(), values.data(), ';');
                ASSERT_EQ(std::string(text.data(), end), expected) << "count " << count;
            }
        }
    }
}

// Whole blocks of ordinary numbers, as averages are, in every form the text
// takes: each decimal exponent from 1e-10 to 1e+06 (fixed, "0.000..." and
// exponent forms), one to six digits left once trailing zeros go, either sign.
TEST(DoubleText, BlockOfOrdinaryNumbersInEveryForm)
{
    std::mt19937_64 rng(23);
    std::vector<double> values(kWriteDouble6Block);
    std::vector<char> text(kWriteDouble6BlockRoom + 8);
    for (int x = -10; x <= 6; ++x) {
        for (int round = 0; round < 4000; ++round) {
            std::string expected;
            for (double& value : values) {
                // Six digits, the last few zeros, times 10^(x - 5).
                const int zeros = static_cast<int>(rng() % 6);
                int64_t unit = 1;
                for (int z = 0; z < zeros; ++z)
                    unit *= 10;
                const int64_t digits = static_cast<int64_t>(rng() % 900000 + 100000) / unit * unit;
                const double scaled = x >= 5 ? static_cast<double>(digits) * std::pow(10.0, x - 5)
                                             : static_cast<double>(digits) / std::pow(10.0, 5 - x);
                value = rng() % 2 ? -scaled : scaled;
                expected += Expected(value) + ";";
            }
            std::fill(text.begin(), text.end(), 'z');
            char* end = WriteDouble6Block(text.data(), values.data(), ';');
            ASSERT_EQ(std::string(text.data(), end), expected) << "exponent " << x;
            for (auto i = static_cast<size_t>(kWriteDouble6BlockRoom); i < text.size(); ++i)
                ASSERT_EQ(text[i], 'z') << "written beyond the room, exponent " << x;
        }
    }
}

TEST(DoubleText, ShortBufferGivesLast)
{
    char text[8];
    EXPECT_EQ(WriteDouble6(text, text + 4, -3.88973e-06), text + 4);
}
