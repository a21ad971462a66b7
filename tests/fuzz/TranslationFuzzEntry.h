#pragma once
// One input of the translation-file fuzzer: the bytes are read as a
// translation file is (UTF-8 or Windows-1252, the lenient XML reader) and
// applied to a small window of the component kinds a file meets. The
// libFuzzer target and the corpus replay test share this entry.

#include "ListView.h"
#include "CodePage.h"
#include "StdCtrls.h"
#include "Translator.h"
#include "XmlDoc.h"

#include <QByteArray>
#include <QWidget>

#include <cstddef>
#include <cstdint>

inline void FuzzTranslationFile(const uint8_t* data, size_t size)
{
    const QString text = CodePage::DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::unique_ptr<Xml::Node> root = Xml::Parse(text);
    if (!root)
        return;

    QWidget window;
    window.setObjectName(QStringLiteral("Tarnwick"));
    new TLabel(&window, QStringLiteral("Label1"));
    new TCheckBox(&window, QStringLiteral("CkbNotInform"));
    auto* combo = new TComboBox(&window, QStringLiteral("ComboLanguage"));
    combo->SetItems({QStringLiteral("a"), QStringLiteral("b")});
    auto* strings = new TStrHolder(&window, QStringLiteral("ExpBarStrings"));
    strings->SetItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    auto* list = new TListView(&window, QStringLiteral("CompListView"));
    TListItem* row = list->Items()->Add();
    row->SetCaption(QStringLiteral("pc"));
    row->AddSubItem(QStringLiteral("198.18.0.11"));

    TJvTranslator translator;
    const Xml::Node* element = Xml::FindItemNamed(root.get(), QStringLiteral("Tarnwick"));
    translator.TranslateComponent(&window, element ? *element : *root);
}
