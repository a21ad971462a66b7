// Replays the friendly-list fuzzer's corpus through its entry: every input's
// rows come back the same from the file written of them.
#include "WhitelistFuzzEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(WhitelistFuzzCorpus, EveryInputsRowsReadBackTheSame)
{
    const QDir corpus(QStringLiteral(TARNWICK_WHITELIST_CORPUS_DIR));
    const QFileInfoList inputs = corpus.entryInfoList(QDir::Files, QDir::Name);
    ASSERT_GT(inputs.size(), 0) << "no corpus";
    for (const QFileInfo& input : inputs) {
        SCOPED_TRACE(input.fileName().toStdString());
        QFile file(input.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const WhitelistFuzzResult result =
            FuzzWhitelistRoundTrip(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
        EXPECT_TRUE(result.Same) << result.Report.toStdString();
    }
}
