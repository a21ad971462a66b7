// The translation files' XML reader: the dialect it accepts, what it
// refuses, and the files it reads.
#include "XmlDoc.h"

#include "FifoFeeder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The tree as one line: <name a="v">children</name>, text in '', CDATA in [].
QString Dump(const Xml::Node& node)
{
    // Text and CDATA nodes return at once; only an element falls through to build a tag. Values
    // are not escaped, so a value holding a double quote prints inside the added quotes: a='say
    // "hi"' dumps as a="say "hi"".
    switch (node.Type) {
    case Xml::Node::Text:
        return QLatin1Char('\'') + node.Value + QLatin1Char('\'');
    case Xml::Node::CData:
        return QLatin1Char('[') + node.Value + QLatin1Char(']');
    case Xml::Node::Element:
        break;
    }
    // Attributes come out in their stored order and children are concatenated recursively. A
    // childless element prints as "/>", so "<r></r>" and "<r/>" dump alike, which is why the
    // second-root row expects "<r/>".
    QString out = QLatin1Char('<') + node.Name;
    for (const Xml::Attribute& a : node.Attributes)
        out += QStringLiteral(" %1=\"%2\"").arg(a.Name, a.Value);
    if (node.Children.empty())
        return out + QStringLiteral("/>");
    out += QLatin1Char('>');
    for (const auto& child : node.Children)
        out += Dump(*child);
    return out + QStringLiteral("</") + node.Name + QLatin1Char('>');
}

QString DumpOf(const QString& text)
{
    // Parse gives null when it refuses the text, and "(none)" stands for that, matching the Tree
    // column of refused rows.
    const std::unique_ptr<Xml::Node> root = Xml::Parse(text);
    return root ? Dump(*root) : QStringLiteral("(none)");
}

// Document and Tree are decoded from UTF-8, so rows may hold Ä, ä or € as written; What labels the
// failure.
struct DocumentRow {
    const char* What;
    const char* Document;  // UTF-8
    const char* Tree;      // "(none)": refused
};

TEST(XmlDoc, DialectTable)
{
    // In the reference rows the number is read as a byte through Windows-1252, so &#x9f; gives Ÿ.
    // Leading zeros in decimal still fit (&#00000065; is 65, "A"), but the hex reference of ten
    // digits is kept as written.
    const DocumentRow rows[] = {
        {"prolog: declaration, comment, document type with a subset; any root name",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!-- made by hand -->\n"
         "<!DOCTYPE t [<!ENTITY e \"x>y\">]>\n<Anything a='1' b=\"2\"/>",
         "<Anything a=\"1\" b=\"2\"/>"},
        {"prefixes are dropped, end tags match ignoring letter case",
         "<ns:Root><x:Item/></NS:root>", "<Root><Item/></Root>"},
        {"element names end at white space, '/' or '>'", "<r><a\tk=\"v\"/><b/></r>", "<r><a k=\"v\"/><b/></r>"},
        {"attribute names of letters, digits, '-' and '_'; blanks around '='",
         "<r data-x_1 = 'v' Ä2=\"w\"/>", "<r data-x_1=\"v\" Ä2=\"w\"/>"},
        {"a quote of the other kind stays in the value", "<r a='say \"hi\"' b=\"it's\"/>",
         "<r a=\"say \"hi\"\" b=\"it's\"/>"},
        {"the five entities in any letter case", "<r v=\"&AMP;&lt;&Gt;&apos;&QUOT;\">&amp;x</r>",
         "<r v=\"&<>'\"\">'&x'</r>"},
        {"character references give one Windows-1252 byte", "<r v=\"&#65;&#x42;&#xE4;&#128;&#x9f;\"/>",
         "<r v=\"ABä€Ÿ\"/>"},
        {"any other '&' stays as written", "<r v=\"&#0;&#256;&#;&#x;&foo; & &amp\"/>",
         "<r v=\"&#0;&#256;&#;&#x;&foo; & &amp\"/>"},
        {"references too large for a byte, however long", "<r v=\"&#x80000041;&#99999999;&#00000065;&#x0000000041;\"/>",
         "<r v=\"&#x80000041;&#99999999;A&#x0000000041;\"/>"},
        {"text keeps its blanks and line breaks", "<r>  two\r\n lines </r>", "<r>'  two\r\n lines '</r>"},
        {"CDATA is a child of its own, unread", "<r>a<![CDATA[<b>&amp;\n]]>c</r>", "<r>'a'[<b>&amp;\n]'c'</r>"},
        {"comments and processing instructions inside are skipped", "<r><!-- <x/> --><?pi x?><y/></r>",
         "<r><y/></r>"},
        {"what follows the root is not read", "<r/> trailing <<< &", "<r/>"},
        {"a second root is not read either", "<r></r><s></s>", "<r/>"},
        {"mismatched end tag", "<a><b></a></b>", "(none)"},
        {"end tag without start", "</a>", "(none)"},
        {"ends inside an element", "<r><y>text", "(none)"},
        {"ends inside an attribute value", "<r a=\"x", "(none)"},
        {"unquoted attribute value", "<r a=x/>", "(none)"},
        {"attribute without value", "<r checked/>", "(none)"},
        {"attribute name with another character", "<r a.b=\"1\"/>", "(none)"},
        {"unfinished CDATA", "<r><![CDATA[abc</r>", "(none)"},
        {"unfinished comment in the prolog", "<!-- <r/>", "(none)"},
        {"empty element name", "< a/>", "(none)"},
        {"empty document", "", "(none)"},
        {"text only", "just words", "(none)"},
    };
    // EXPECT rather than ASSERT, so every row is checked even after one fails.
    for (const DocumentRow& row : rows)
        EXPECT_EQ(DumpOf(QString::fromUtf8(row.Document)), QString::fromUtf8(row.Tree)) << row.What;
}

TEST(XmlDoc, ElementValueAndFirstContent)
{
    // Only a line break and blanks come before the CDATA, and FirstContent passes over that
    // white-space text to reach the CDATA node.
    const auto root = Xml::Parse(QStringLiteral("<r>\n  <![CDATA[x]]>\n</r>"));
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->FirstContent());
    EXPECT_TRUE(root->FirstContent()->IsCData()) << "white space before the CDATA is no content";

    // The element's Value joins its text children with entities resolved and skips child elements:
    // "a < b" and "c" give "a < bc".
    const auto text = Xml::Parse(QStringLiteral("<r>a &lt; b<x/>c</r>"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Value, QStringLiteral("a < bc"));
    EXPECT_EQ(text->FirstContent()->Type, Xml::Node::Text);
}

TEST(XmlDoc, FindItemNamedSearchesDepthFirstFromTheStartIgnoringLetterCase)
{
    // The first c (id 1) sits inside b, before the sibling C (id 2). Finding id 1 shows the search
    // goes down before across, and the b with id 3 is found only when the search starts from d.
    const auto root = Xml::Parse(QStringLiteral("<A><b><c id=\"1\"/></b><C id=\"2\"/><d><b id=\"3\"/></d></A>"));
    ASSERT_TRUE(root);
    EXPECT_EQ(Xml::FindItemNamed(root.get(), QStringLiteral("a")), root.get()) << "the start counts";
    const Xml::Node* c = Xml::FindItemNamed(root.get(), QStringLiteral("C"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->FindAttribute(QStringLiteral("ID"))->Value, QStringLiteral("1"));
    const Xml::Node* d = Xml::FindItemNamed(root.get(), QStringLiteral("d"));
    ASSERT_TRUE(d);
    EXPECT_EQ(Xml::FindItemNamed(d, QStringLiteral("b"))->FindAttribute(QStringLiteral("id"))->Value,
              QStringLiteral("3"));
    EXPECT_EQ(Xml::FindItemNamed(root.get(), QStringLiteral("none")), nullptr);
    // A null start gives null rather than a fault.
    EXPECT_EQ(Xml::FindItemNamed(nullptr, QStringLiteral("a")), nullptr);
}

TEST(XmlDoc, NestingIsBoundedAndHugeValuesAreRead)
{
    // nested(2) is "<e><e></e></e>": depth opening tags, then as many closing ones.
    auto nested = [](int depth) {
        return QStringLiteral("<e>").repeated(depth) + QStringLiteral("</e>").repeated(depth);
    };
    // Exactly MaxDepth levels are read; one more, or 100000, is refused even though the tags
    // balance.
    EXPECT_TRUE(Xml::Parse(nested(Xml::MaxDepth)));
    EXPECT_FALSE(Xml::Parse(nested(Xml::MaxDepth + 1)));
    EXPECT_FALSE(Xml::Parse(nested(100000)));
    EXPECT_FALSE(Xml::Parse(QStringLiteral("<e>").repeated(100000))) << "unclosed";

    // A value of 52428800 characters must come back whole, with no length cap.
    const qsizetype big = 50 * 1024 * 1024;
    const QString document = QStringLiteral("<r a=\"") + QString(big, u'x') + QStringLiteral("\"/>");
    const auto root = Xml::Parse(document);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Attributes.size(), 1);
    EXPECT_EQ(root->Attributes[0].Value.size(), big);
}

TEST(XmlDoc, FilesAreUtf8WhenValidElseWindows1252)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char* What;
        QByteArray Bytes;
        const char* Value;  // UTF-8; nullptr: no document
    };
    const Row rows[] = {
        {"UTF-8", QByteArray("<r v=\"\xC3\xBC\xE2\x82\xAC\"/>"), "ü€"},
        {"UTF-8 with byte-order mark", QByteArray("\xEF\xBB\xBF<r v=\"\xC3\xBC\"/>"), "ü"},
        {"Windows-1252", QByteArray("<r v=\"\xFC\x80\x9F\"/>"), "ü€Ÿ"},
        {"Windows-1252 whatever the declaration says",
         QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><r v=\"\xE4\"/>"), "ä"},
        {"random bytes", QByteArray("\x00\xFF<\x01\x80>\x7F", 7), nullptr},
    };
    for (const Row& row : rows) {
        // Each row rewrites the same t.xml with Truncate, so no tail of a longer earlier row is
        // left behind.
        const QString path = dir.filePath(QStringLiteral("t.xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.Bytes);
        file.close();
        // ReadFile decodes the bytes as UTF-8 when they are valid UTF-8, otherwise as
        // Windows-1252, and then parses them. The encoding declaration has no say: the fourth
        // row's ä arrives as the single byte E4.
        const auto root = Xml::ReadFile(path);
        if (!row.Value) {
            EXPECT_FALSE(root) << row.What;
            continue;
        }
        ASSERT_TRUE(root) << row.What;
        // value(0) gives an empty attribute instead of faulting when the root has none, so a
        // missing attribute fails only this row.
        EXPECT_EQ(root->Attributes.value(0).Value, QString::fromUtf8(row.Value)) << row.What;
    }
    // A missing file and a directory both give no document.
    EXPECT_FALSE(Xml::ReadFile(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_FALSE(Xml::ReadFile(dir.path())) << "a folder";
    // A pipe would block the language switch until something writes to it.
    FifoFeeder fifo(dir.filePath(QStringLiteral("pipe.xml")), "<r v=\"fed\"/>");
    ASSERT_TRUE(fifo.Made());
    // The pipe has content ready to be written, yet ReadFile must return nothing for it rather
    // than wait and read "fed".
    EXPECT_FALSE(Xml::ReadFile(dir.filePath(QStringLiteral("pipe.xml")))) << "a pipe";
}

} // namespace
