// Replays the fuzzer's corpus and the shipped translation files through the
// fuzzer's entry: none of them may crash or hang the reader or translator.
#include "TranslationFuzzEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(FuzzCorpus, EveryInputIsReadAndAppliedWithoutFault)
{
    QStringList inputs;
    const QDir corpus(QStringLiteral(TARNWICK_FUZZ_CORPUS_DIR));
    for (const QFileInfo& file : corpus.entryInfoList(QDir::Files, QDir::Name))
        inputs << file.filePath();
    inputs << QStringLiteral(TARNWICK_RESOURCES_DIR "/english.xml") << QStringLiteral(TARNWICK_RESOURCES_DIR "/german.xml");
    ASSERT_GT(corpus.entryList(QDir::Files).size(), 0) << "no corpus";
    for (const QString& path : inputs) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        FuzzTranslationFile(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    }
}
