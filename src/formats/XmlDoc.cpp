/*
 * Turns text into a tree of Node objects with a Reader that moves one cursor, m_at, forward
 * through the text. Document runs Prolog until the cursor sits on the root's "<", then RootElement
 * builds the tree. RootElement keeps a stack of open elements instead of recursing, and adds each
 * text run, CDATA section and child element to the element on top. Text and attribute values pass
 * through DecodeReferences. ReadFile checks the file's kind and size before decoding and parsing
 * it, and FindItemNamed searches a finished tree with a stack of its own.
 */
#include "XmlDoc.h"

#include "AtomicSave.h"
#include "Exception.h"
#include "CodePage.h"

#include <QFile>

#include <algorithm>

namespace Xml {

namespace {

bool IsBlank(QChar c)
{
    // Only these four ASCII characters count as blanks; any other space character is read as text
    // or as part of a name.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsAttributeNameChar(QChar c)
{
    // A colon is not a name character here, so AttributeName can treat a colon after a name as the
    // end of a prefix.
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

bool StartsWithAt(const QString& text, qsizetype at, QLatin1StringView what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    // mid(at) is empty when at equals the text's size, so a test at the very end of the text is
    // just false.
    return QStringView(text).mid(at).startsWith(what, cs);
}

class Reader {
public:
    // The Reader keeps only a reference to text, so the string must outlive it; Parse keeps it
    // alive for the whole call.
    explicit Reader(const QString& text) : m_text(text), m_n(text.size()) {}

    std::unique_ptr<Node> Document()
    {
        // Text before the root, or a prolog that runs out of text, makes the whole document
        // unreadable.
        if (!Prolog())
            return nullptr;
        return RootElement();
    }

private:
    void SkipBlanks()
    {
        while (m_at < m_n && IsBlank(m_text[m_at]))
            ++m_at;
    }

    // Moves past the next `end`; false when the text ends first.
    bool SkipPast(QLatin1StringView end)
    {
        // The search starts at the cursor, which ends just past the terminator: for "<?x?>" with
        // m_at at 0, found is 3 and m_at becomes 5. On failure the cursor does not move.
        const qsizetype found = m_text.indexOf(end, m_at);
        if (found < 0)
            return false;
        m_at = found + end.size();
        return true;
    }

    // Declaration, comments, processing instructions and a document type,
    // up to the root's "<".
    bool Prolog()
    {
        // Each round consumes one markup item. Returning true leaves the cursor on the "<" of the
        // root start tag, which RootElement reads next.
        for (;;) {
            SkipBlanks();
            if (m_at >= m_n || m_text[m_at] != u'<')
                return false;
            if (StartsWithAt(m_text, m_at, QLatin1StringView("<?"))) {
                if (!SkipPast(QLatin1StringView("?>")))
                    return false;
            } else if (StartsWithAt(m_text, m_at, QLatin1StringView("<!--"))) {
                // The four opening characters are skipped first, so the search for "-->" cannot
                // match inside the opener itself, as it would in "<!-->".
                m_at += 4;
                if (!SkipPast(QLatin1StringView("-->")))
                    return false;
            } else if (StartsWithAt(m_text, m_at, QLatin1StringView("<!"))) {
                // This is tested after the comment case because a comment that holds ">" would
                // otherwise end at that ">".
                if (!SkipDeclaration())
                    return false;
            } else {
                return true;
            }
        }
    }

    // "<!DOCTYPE ...>" with an internal subset in brackets, or any other "<!...>".
    bool SkipDeclaration()
    {
        // The bracket count keeps a ">" inside an internal subset from ending the declaration. In
        // "<!DOCTYPE a [<!ENTITY b "c">]>", the ">" after "c" is seen at count 1 and passed over,
        // the "]" brings the count back to 0, and the last ">" ends it. A "]" with no open "[" is
        // ignored.
        int brackets = 0;
        for (m_at += 2; m_at < m_n; ++m_at) {
            const QChar c = m_text[m_at];
            if (c == u'[')
                ++brackets;
            else if (c == u']' && brackets > 0)
                --brackets;
            else if (c == u'>' && brackets == 0) {
                ++m_at;
                return true;
            }
        }
        return false;
    }

    // An element name after "<" or "</": up to white space, "/", ">" or
    // ":"; a part ended by ":" is a prefix and is dropped.
    QString ElementName()
    {
        // Each round reads one part. A part followed by ":" is dropped and the next part begins,
        // so "a:b:c" yields "c", while "x:>" yields an empty name, which a start tag refuses.
        for (;;) {
            const qsizetype from = m_at;
            while (m_at < m_n) {
                const QChar c = m_text[m_at];
                if (IsBlank(c) || c == u'/' || c == u'>' || c == u':')
                    break;
                ++m_at;
            }
            if (m_at < m_n && m_text[m_at] == u':') {
                ++m_at;
                continue;
            }
            return m_text.mid(from, m_at - from);
        }
    }

    QString AttributeName()
    {
        for (;;) {
            const qsizetype from = m_at;
            while (m_at < m_n && IsAttributeNameChar(m_text[m_at]))
                ++m_at;
            // The m_at > from test stops a name that begins with ":" with nothing read. The empty
            // result makes Attributes refuse it, while "xml:lang" yields "lang".
            if (m_at < m_n && m_text[m_at] == u':' && m_at > from) {
                ++m_at;
                continue;
            }
            return m_text.mid(from, m_at - from);
        }
    }

    // After the name of a start tag: attributes up to ">" or "/>". Sets
    // `empty` for "/>".
    bool Attributes(Node& element, bool& empty)
    {
        // One round per attribute. Any malformed attribute, or the end of the text, returns false,
        // and RootElement then drops the whole document.
        for (;;) {
            SkipBlanks();
            if (m_at >= m_n)
                return false;
            const QChar c = m_text[m_at];
            if (c == u'>') {
                ++m_at;
                empty = false;
                return true;
            }
            if (c == u'/') {
                // A "/" that is not directly followed by ">" is refused.
                if (m_at + 1 >= m_n || m_text[m_at + 1] != u'>')
                    return false;
                m_at += 2;
                empty = true;
                return true;
            }
            // Each attribute needs a name, an "=" and a quoted value, with blanks allowed around
            // the "="; an unquoted value is refused.
            Attribute attribute;
            attribute.Name = AttributeName();
            if (attribute.Name.isEmpty())
                return false;
            SkipBlanks();
            if (m_at >= m_n || m_text[m_at] != u'=')
                return false;
            ++m_at;
            SkipBlanks();
            if (m_at >= m_n || (m_text[m_at] != u'"' && m_text[m_at] != u'\''))
                return false;
            const QChar quote = m_text[m_at++];
            // The value ends at the next quote of the same kind, so the other kind may appear
            // inside, as in 'say "hi"'. References are decoded only after the end is found, so
            // "&quot;" cannot close a double-quoted value.
            const qsizetype end = m_text.indexOf(quote, m_at);
            if (end < 0)
                return false;
            attribute.Value = DecodeReferences(QStringView(m_text).mid(m_at, end - m_at));
            m_at = end + 1;
            // Repeated names are all kept in order; FindAttribute returns the first of them.
            element.Attributes.append(std::move(attribute));
        }
    }

    static void AddText(Node& parent, QString text)
    {
        // Text is stored twice: appended to the parent's Value and kept as a Text child of its
        // own. CDATA is added without this step, so it never reaches the parent's Value.
        parent.Value += text;
        auto node = std::make_unique<Node>();
        node->Type = Node::Text;
        node->Value = std::move(text);
        parent.Children.push_back(std::move(node));
    }

    // The root element and everything in it; without recursion, so that
    // the nesting bound alone decides how deep a document may go.
    std::unique_ptr<Node> RootElement()
    {
        // root owns the tree, and open holds raw pointers into it. These pointers stay valid
        // because moving a unique_ptr into a parent's vector does not move the Node it points to.
        std::unique_ptr<Node> root;
        std::vector<Node*> open;
        for (;;) {
            if (m_at >= m_n)
                return nullptr;  // ended inside an element
            // open is not empty here, because Prolog leaves the cursor on "<" and every path that
            // continues keeps at least one element open. A text run reaches to the next "<" or to
            // the end of the text, and in the second case the next round returns nullptr.
            if (m_text[m_at] != u'<') {
                const qsizetype next = m_text.indexOf(u'<', m_at);
                const qsizetype end = next < 0 ? m_n : next;
                AddText(*open.back(), DecodeReferences(QStringView(m_text).mid(m_at, end - m_at)));
                m_at = end;
                continue;
            }
            // Before the root opens, Prolog has already consumed these forms, so the !open.empty()
            // tests only take effect inside the root.
            if (!open.empty() && StartsWithAt(m_text, m_at, QLatin1StringView("<!--"))) {
                m_at += 4;
                if (!SkipPast(QLatin1StringView("-->")))
                    return nullptr;
                continue;
            }
            if (!open.empty() && StartsWithAt(m_text, m_at, QLatin1StringView("<![CDATA["))) {
                // Nine is the length of "<![CDATA[". The content is kept as written, without
                // decoding, up to the first "]]>", so "<![CDATA[a&amp;]]>" gives the Value
                // "a&amp;".
                m_at += 9;
                const qsizetype end = m_text.indexOf(QLatin1StringView("]]>"), m_at);
                if (end < 0)
                    return nullptr;
                auto node = std::make_unique<Node>();
                node->Type = Node::CData;
                node->Value = m_text.mid(m_at, end - m_at);
                open.back()->Children.push_back(std::move(node));
                m_at = end + 3;
                continue;
            }
            if (!open.empty() && StartsWithAt(m_text, m_at, QLatin1StringView("<?"))) {
                if (!SkipPast(QLatin1StringView("?>")))
                    return nullptr;
                continue;
            }
            // This comes after the comment and CDATA tests so that those two are not swallowed as
            // general declarations.
            if (!open.empty() && StartsWithAt(m_text, m_at, QLatin1StringView("<!"))) {
                if (!SkipDeclaration())
                    return nullptr;
                continue;
            }
            if (StartsWithAt(m_text, m_at, QLatin1StringView("</"))) {
                if (open.empty())
                    return nullptr;
                m_at += 2;
                // The end tag's prefix is dropped as well, so "</x:item>" closes "<y:item>", and
                // case is ignored in the comparison below.
                const QString name = ElementName();
                SkipBlanks();
                if (m_at >= m_n || m_text[m_at] != u'>')
                    return nullptr;
                ++m_at;
                if (name.compare(open.back()->Name, Qt::CaseInsensitive) != 0)
                    return nullptr;
                open.pop_back();
                if (open.empty())
                    return root;  // what follows the root is not read
                continue;
            }

            // A start tag.
            ++m_at;
            // Reached only when the "<" opens none of the forms above; the "<" was skipped just
            // before.
            auto element = std::make_unique<Node>();
            element->Name = ElementName();
            if (element->Name.isEmpty())
                return nullptr;
            bool empty = false;
            if (!Attributes(*element, empty))
                return nullptr;
            // The pointer is taken before ownership moves into the parent or into root.
            Node* added = element.get();
            if (open.empty())
                root = std::move(element);
            else
                open.back()->Children.push_back(std::move(element));
            // A "/>" element never goes on the stack; a self-closed root ends the document right
            // away.
            if (empty) {
                if (open.empty())
                    return root;
                continue;
            }
            // Only elements that stay open are counted: with MaxDepth 256, a 257th nested open
            // element refuses the document, but a self-closed element at that depth is accepted.
            if (int(open.size()) >= MaxDepth)
                return nullptr;
            open.push_back(added);
        }
    }

    const QString& m_text;
    const qsizetype m_n;
    qsizetype m_at = 0;
};

int DigitValue(QChar c, bool hex)
{
    // Only ASCII digits count; other digit characters end the number.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// "&#65;" / "&#x41;" at `at` (pointing at "&"): the byte's character and
// the reference's length, or 0 when it is none.
qsizetype CharacterReference(QStringView raw, qsizetype at, QChar& result)
{
    // Skips the "&#".
    qsizetype i = at + 2;
    const bool hex = i < raw.size() && (raw[i] == u'x' || raw[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsFrom = i;
    int value = 0;
    // More digits than a byte ever needs (leading zeros allowed) is no reference.
    while (i < raw.size() && i - digitsFrom < 8) {
        const int digit = DigitValue(raw[i], hex);
        if (digit < 0)
            break;
        // Held just above a byte's range: eight digits must not overflow.
        value = std::min(value * (hex ? 16 : 10) + digit, 256);
        ++i;
    }
    // The reference needs at least one digit, a ";" right after at most eight digits, and a value
    // from 1 to 255. In "&#65;" at 0, the digits end at 4 on ";", so the value is 65 and the
    // length is 5. "&#x100;" (256) and "&#0;" are not references.
    if (i == digitsFrom || i >= raw.size() || raw[i] != u';' || value < 1 || value > 255)
        return 0;
    // The number is taken as a Windows-1252 byte, not as a Unicode code point.
    result = CodePage::FromCp1252(static_cast<unsigned char>(value));
    return i + 1 - at;
}

} // namespace

QString DecodeReferences(QStringView raw)
{
    static const struct {
        QLatin1StringView Name;
        QChar Char;
    } named[] = {
        {QLatin1StringView("&amp;"), u'&'},   {QLatin1StringView("&lt;"), u'<'},
        {QLatin1StringView("&gt;"), u'>'},    {QLatin1StringView("&apos;"), u'\''},
        {QLatin1StringView("&quot;"), u'"'},
    };
    QString out;
    // The output is never longer than the input, because each replacement is shorter than its
    // reference.
    out.reserve(raw.size());
    qsizetype from = 0;
    for (;;) {
        // Each round copies the text up to the next "&" and then resolves at most one reference
        // there. The output is never scanned again, so "&amp;lt;" gives "&lt;".
        const qsizetype amp = raw.indexOf(u'&', from);
        if (amp < 0) {
            out += raw.mid(from);
            return out;
        }
        out += raw.mid(from, amp - from);
        qsizetype length = 0;
        QChar replacement;
        if (amp + 1 < raw.size() && raw[amp + 1] == u'#') {
            length = CharacterReference(raw, amp, replacement);
        } else {
            for (const auto& entity : named) {
                // Letter case is ignored, so "&AMP;" matches too.
                if (raw.mid(amp).startsWith(entity.Name, Qt::CaseInsensitive)) {
                    length = entity.Name.size();
                    replacement = entity.Char;
                    break;
                }
            }
        }
        // For an unknown reference, only the "&" is consumed and the search resumes after it.
        // "&foo;" stays as written, and "&&amp;" gives "&&".
        if (length == 0) {
            out += u'&';
            from = amp + 1;
        } else {
            out += replacement;
            from = amp + length;
        }
    }
}

const Attribute* Node::FindAttribute(const QString& name) const
{
    for (const Attribute& attribute : Attributes) {
        // The first match wins, and letter case is ignored.
        if (attribute.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &attribute;
    }
    return nullptr;
}

const Node* Node::FirstContent() const
{
    for (const auto& child : Children) {
        // Every element and CDATA child counts as content, even a blank CDATA child; only Text
        // that trims to nothing is skipped.
        if (child->Type != Text || !child->Value.trimmed().isEmpty())
            return child.get();
    }
    return nullptr;
}

std::unique_ptr<Node> Parse(const QString& text)
{
    // The temporary Reader lives until the end of this full expression, and text outlives it.
    return Reader(text).Document();
}

std::unique_ptr<Node> ReadFile(const QString& path, QString* refused)
{
    // refused is written only on this path; the other failures leave it untouched.
    const auto tooLarge = [&] {
        if (refused)
            *refused = QStringLiteral("\"%1\" is larger than %2 bytes and was not read.").arg(path).arg(MaxFileSize);
        return nullptr;
    };
    // A pipe would block until something writes to it, and a device may
    // never end: only a regular file is read.
    try {
        // The exception's message is dropped, and the call just returns nullptr.
        Files::RequireRegularFileOrNothing(QStringLiteral("Cannot read"), path);
    } catch (const Exception&) {
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    if (file.size() > MaxFileSize)
        return tooLarge();
    // The size may grow between the look and the read.
    const QByteArray data = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return nullptr;
    if (data.size() > MaxFileSize)
        return tooLarge();
    return Parse(CodePage::DecodeText(data));
}

const Node* FindItemNamed(const Node* start, const QString& name)
{
    if (!start)
        return nullptr;
    // Depth-first in document order, with a stack of its own.
    std::vector<const Node*> pending{start};
    // Children are pushed in reverse so that the first child is popped first. With children A and
    // B, B and then A are pushed, and A with all of its descendants is visited before B.
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        // Text and CDATA nodes have no children, so skipping them loses nothing.
        if (!node->IsElement())
            continue;
        if (node->Name.compare(name, Qt::CaseInsensitive) == 0)
            return node;
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

} // namespace Xml
