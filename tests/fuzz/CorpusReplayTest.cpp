// Every input kept in fuzz/corpus goes once more through its fuzzer's entry point, built
// with the ordinary compiler: an input that once crashed a reader, or broke one of its
// rules, fails the test run from then on. `make fuzz` looks for new ones.

#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Target {
    const char* folder;
    int (*entry)(const std::uint8_t*, std::size_t);
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryStoredInputPassesThroughItsEntryPoint) {
    const QDir corpus(QStringLiteral(STOCKARO_CORPUS "/") + QLatin1String(GetParam().folder));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << corpus.path().toStdString();
    for (const QString& name : files) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(GetParam().entry(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   std::size_t(bytes.size())),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(, CorpusReplay,
                         ::testing::Values(Target{"numbers", fuzz::Numbers},
                                           Target{"record", fuzz::Record}, Target{"csv", fuzz::Csv},
                                           Target{"xlsx", fuzz::Xlsx}, Target{"ods", fuzz::Ods},
                                           Target{"journal", fuzz::Journal}),
                         [](const auto& test) { return std::string(test.param.folder); });

} // namespace
