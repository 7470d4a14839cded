// Whatever the pupil program's writer produces, the report reads back as the same row: hand-picked
// attempts at the edges, and every input the fuzzers keep, each with a set of answers and clocks.
#include "RoundTrip.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The steering block of an attempt (see RoundTrip.h).
std::string control(std::uint32_t solved, std::uint32_t correct, std::uint32_t minutes, int seconds, bool finished,
                    int late = 0)
{
    std::string c(roundtrip::ControlSize, '\0');
    for (int i = 0; i < 4; ++i) {
        c[i] = char(solved >> (8 * i));
        c[4 + i] = char(correct >> (8 * i));
        c[8 + i] = char(minutes >> (8 * i));
    }
    c[12] = char(seconds);
    c[13] = char(finished);
    c[14] = char(late);
    return c;
}

std::string identity(const char *name, const char *surname, const char *cls)
{
    return std::string(name) + '\0' + surname + '\0' + cls;
}

// Every pupil program's ending we want each identity to meet.
const std::string Endings[] = {
    control(0, 0, 0, 0, false),                      // registered and closed at once
    control(0, 0, 0, 0, true),                       // finished at 0:00 with nothing answered
    control(0x1FFFFFF, 0x1FFFFFF, 14, 5, true),      // everything right
    control(0x0F0F0F0, 0x0303030, 255, 59, true),    // the last minute a byte-sized clock had
    control(0x1FFFFFF, 0x1555555, 256, 0, true),     // and the first past it
    control(0x1FFFFFF, 0x1FFFFFF, 4294967295u, 59, true, 20), // the longest clock; most right answers late
    control(0x1000001, 0x1000000, 7, 30, false),     // answered two, never finished
};

class InWorkFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = QDir::currentPath();
        ASSERT_EQ(::chdir(QFile::encodeName(dir.path()).constData()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(QFile::encodeName(old).constData()), 0); }

    void roundTrip(const std::string &bytes, const std::string &what)
    {
        const std::string wrong = roundtrip::RoundTrip(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        EXPECT_EQ(wrong, std::string()) << what;
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << what << ": the folder kept a file";
    }

    QTemporaryDir dir;
    QString old;
};

} // namespace

TEST_F(InWorkFolder, IdentitiesAtTheEdgesComeBackWhateverTheEnding)
{
    const std::string identities[] = {
        identity("Мария", "Кузнецова", "9Б"),
        identity("Анна Мария", "Сидорова", "9А"),          // a blank in the first name
        identity("Ян", "ван Дейк", "7В"),                  // and in the surname
        identity("Иван", "Петров", "А ;Класс - Бв"),       // the separator inside the class
        identity("Abcdefghijklmnopqrstuvwxyz", "Ёжиков-Љубич", "11«А»"), // cut to 20 characters
        identity(".Вася", "Пупкин/Ли", "9:1"),             // a hidden name and file-name characters
        identity("Ма\tр\x01я", "Ли\xc2\x98", "9\x7f"),     // control characters, U+0098
        identity("Ян", "Ли", "5🙂"),                       // a character the code page lacks: "?"
        identity("  ", "  ", "  "),                        // blanks only
    };
    for (const std::string &id : identities)
        for (size_t e = 0; e < std::size(Endings); ++e)
            roundTrip(id + Endings[e], id + " / ending " + std::to_string(e));
}

// The identity fuzzer's and the round-trip fuzzer's inputs, as kept in the repository.
TEST_F(InWorkFolder, FuzzersInputsComeBack)
{
    int rounds = 0;
    for (const char *corpus : {"corpus", "roundtrip-corpus"}) {
        QDirIterator it(QStringLiteral(FUZZ_CORPORA "/") + QString::fromLatin1(corpus), QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            const std::string input(bytes.constData(), size_t(bytes.size()));
            if (std::string(corpus) == "corpus") {
                // Identities only: meet every ending.
                for (size_t e = 0; e < std::size(Endings); ++e, ++rounds)
                    roundTrip(input + Endings[e], it.fileName().toStdString() + " / ending " + std::to_string(e));
            } else {
                roundTrip(input, it.fileName().toStdString());
                ++rounds;
            }
        }
    }
    EXPECT_GT(rounds, 10);
}
