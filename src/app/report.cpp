/*
 * Turns the facts of a commissioning session into a document, as a PDF or as one HTML file. Both
 * ways first draw the run pictures, then have ReportHtmlText join the parts in reading order, and
 * differ in how an image is named: a resource of the QTextDocument, or a data URI. Each part
 * appends to one shared string, so the order of calls is the order on the page. The PDF passes
 * through one more step, which rewrites its text layer so that searching finds the characters that
 * were written.
 */
#include "app/report.h"

#include "app/widgets/runchart.h"
#include "common/showntexts.h"

#include <QBuffer>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRawFont>
#include <QSet>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <limits>

namespace {

// The pictures' size on the page (CSS pixels, about 17 cm on A4), drawn at twice the pixels.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 230;
constexpr qreal kPictureScale = 2;
// Time shown before and after a run in its picture.
constexpr qint64 kPictureMarginMs = 2000;

// The three colours go into inline style attributes, because they depend on the content, while the
// fixed looks come from the style sheet below.
const QString kPassedColour = QStringLiteral("#1a7f37");
const QString kFailedColour = QStringLiteral("#c62828");
const QString kUnfinishedColour = QStringLiteral("#b26a00");

// Quotes are escaped along with the angle brackets and the ampersand, which matters because a
// picture's caption also stands inside an alt="..." attribute.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString dateTime(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The sensor's number need not be one the window offers. With three names, index 1 gives the
// second one, while 7 or -1 gives a text that carries the number itself, so an odd value stays
// readable in the report.
QString choiceName(const QStringList& names, int index) {
    if (index >= 0 && index < names.size()) return names.at(index);
    return Texts::ReportUnknownChoice.arg(index);
}

// Unfinished leaves the switch and shares the return at the end, so a value outside the three
// grades gets the same colour.
QString gradeColour(ReportVerdict::Grade grade) {
    switch (grade) {
    case ReportVerdict::Grade::Passed:
        return kPassedColour;
    case ReportVerdict::Grade::Failed:
        return kFailedColour;
    case ReportVerdict::Grade::Unfinished:
        break;
    }
    return kUnfinishedColour;
}

// The class names here are the ones the part functions write: grid, label, verdict, note, sign,
// picture and first. A class renamed in one place must be renamed in the other. The page break of
// p.first is what starts the pictures on a new page.
const char* const kStyle = R"(
body { font-size: 10pt; }
h1 { font-size: 17pt; margin-bottom: 4px; }
h2 { font-size: 12.5pt; margin-top: 16px; margin-bottom: 6px; }
table.grid { border-collapse: collapse; border-color: #9a9a9a; margin-bottom: 4px; }
table.grid td, table.grid th { border: 1px solid #9a9a9a; padding: 3px 7px; }
th { background-color: #ececec; font-weight: bold; }
td.label { background-color: #f5f5f5; }
p.verdict { font-size: 16pt; font-weight: bold; margin-bottom: 2px; }
p.note { margin-top: 2px; margin-bottom: 6px; }
p.sign { margin-top: 18px; }
p.picture { margin-top: 10px; margin-bottom: 2px; }
p.first { page-break-before: always; }
)";

// A bordered table, written row by row.
class HtmlTable {
  public:
    // The opening tag is written on construction and the closing one on destruction, so the
    // object's scope decides where the table ends. Anything appended to the same string while the
    // object lives lands inside the table. The string is held by reference and must outlive the
    // object.
    explicit HtmlTable(QString& html) : html_(html) {
        html_ += QStringLiteral("<table class=\"grid\" border=\"1\" cellspacing=\"0\" "
                                "cellpadding=\"4\">\n");
    }
    ~HtmlTable() { html_ += QStringLiteral("</table>\n"); }
    // A copy would write the closing tag a second time.
    HtmlTable(const HtmlTable&) = delete;
    HtmlTable& operator=(const HtmlTable&) = delete;

    // The header row, which a table running onto the next page shows there again.
    void header(const QStringList& cells) {
        html_ += QStringLiteral("<thead>");
        row(cells, QStringLiteral("th"));
        html_ += QStringLiteral("</thead>\n");
    }
    // Cells go in as HTML, so the caller escapes plain text first; this is what lets runsPart pass
    // a coloured span. `classes` may be shorter than `cells`, since value() yields an empty string
    // past its end and the cell then gets no class attribute.
    void row(const QStringList& cells, const QString& tag = QStringLiteral("td"),
             const QList<QString>& classes = {}) {
        html_ += QStringLiteral("<tr>");
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QString cls = classes.value(i);
            // The three texts are filled in by a single arg() call, so a "%1" typed into a cell's
            // text is not taken for a place marker.
            html_ +=
                QStringLiteral("<%1%2>%3</%1>")
                    .arg(tag, cls.isEmpty() ? QString() : QStringLiteral(" class=\"%1\"").arg(cls),
                         cells.at(i));
        }
        html_ += QStringLiteral("</tr>\n");
    }

  private:
    QString& html_;
};

void verdictPart(QString& html, const ReportVerdict& verdict) {
    html += QStringLiteral("<p class=\"verdict\" style=\"color:%1\">%2</p>\n<ul>\n")
                .arg(gradeColour(verdict.grade),
                     escaped(Texts::ReportVerdict.arg(GradeText(verdict.grade))));
    // The reasons are listed in the order the verdict holds them. With no reasons the list stays
    // empty.
    for (const QString& reason : verdict.reasons)
        html += QStringLiteral("<li>%1</li>\n").arg(escaped(reason));
    html += QStringLiteral("</ul>\n");
}

void basicsPart(QString& html, const ReportContent& c) {
    html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(Texts::ReportBasics));
    const QList<QString> labels{QStringLiteral("label"), {}, QStringLiteral("label"), {}};
    HtmlTable table(html);
    // Every value of this part goes through this helper, which escapes all four cells. The fields
    // typed by the technician therefore need no escaping at the calls below.
    const auto row = [&](const QString& l1, const QString& v1, const QString& l2,
                         const QString& v2) {
        table.row({escaped(l1), escaped(v1), escaped(l2), escaped(v2)}, QStringLiteral("td"),
                  labels);
    };
    row(Texts::ReportSite, c.fields.site, Texts::ReportLift, c.fields.lift);
    row(Texts::ReportTechnician, c.fields.technician, Texts::ReportMadeAt, dateTime(c.madeAt));
    row(Texts::ReportTool, c.tool, Texts::ReportPort, c.port);
    row(Texts::ReportRate, c.rate, Texts::ReportAddress, c.address);
}

void configurationPart(QString& html, const ReportContent& c) {
    html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(Texts::ReportConfiguration));
    const ConfigurationReadBack& read = c.facts.readBack;
    // Without an answer the configuration holds nothing that was read, so the reason for the
    // failure takes the table's place and the function ends before a table is opened.
    if (!read.answered) {
        html +=
            QStringLiteral("<p style=\"color:%1\">%2</p>\n")
                .arg(kUnfinishedColour, escaped(Texts::ReportNotRead.arg(read.failure.trimmed())));
        return;
    }
    const SensorConfiguration& s = read.configuration;
    const QList<QString> labels{QStringLiteral("label"), {}};
    HtmlTable table(html);
    table.row({escaped(Texts::ReportMode), escaped(choiceName(c.modeNames, s.detectionMode))},
              QStringLiteral("td"), labels);
    table.row({escaped(Texts::ReportType), escaped(choiceName(c.typeNames, s.sensorType))},
              QStringLiteral("td"), labels);
    table.row({escaped(Texts::ReportTotal), QString::number(s.totalFloors)}, QStringLiteral("td"),
              labels);
}

// Writes the note on the last upload first, then the table itself. The note appears even when
// there are no floors to list, so the reader learns the state of the upload either way.
void tablePart(QString& html, const ReportContent& c) {
    html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(Texts::ReportTable));
    const std::optional<ConfirmedUpload>& upload = c.facts.lastUpload;
    QString note;
    if (!upload) {
        note = Texts::ReportNotUploaded;
    } else {
        const QString when = dateTime(QDateTime::fromMSecsSinceEpoch(upload->completedMsecs));
        // An upload that confirmed 12 of 20 layers gets the text for a stopped one, 20 of 20 the
        // text for a finished one. Both texts take the time, the confirmed count and the total, in
        // that order.
        const QString& text = upload->confirmed == upload->total ? Texts::ReportUploadDone
                                                                 : Texts::ReportUploadStopped;
        note = text.arg(when).arg(upload->confirmed).arg(upload->total);
    }
    html += QStringLiteral("<p class=\"note\">%1</p>\n").arg(escaped(note));
    const FloorTable floors = ReportTable(c.facts);
    // Leaving here also keeps `across` above zero, which the row loop needs in order to advance.
    if (floors.isEmpty()) return;
    // Four layers to a row: a 90-layer table takes a page, not three.
    const int across = static_cast<int>(qMin<qsizetype>(4, floors.size()));
    HtmlTable table(html);
    QStringList header;
    for (int k = 0; k < across; ++k)
        header << escaped(Texts::ReportLayer) << escaped(Texts::ReportFloor);
    table.header(header);
    // Each pass writes one row of `across` pairs. Ten layers give rows starting at 0, 4 and 8; the
    // last holds layers 8 and 9 and two blank pairs, so that every row has the eight cells of the
    // header. A table of three layers is three pairs wide and has one row.
    for (qsizetype first = 0; first < floors.size(); first += across) {
        QStringList cells;
        QList<QString> classes;
        for (qsizetype i = first; i < first + across; ++i) {
            const bool layer = i < floors.size();
            cells << (layer ? QString::number(i) : QString())
                  << (layer ? QString::number(floors.at(i)) : QString());
            classes << QStringLiteral("label") << QString();
        }
        table.row(cells, QStringLiteral("td"), classes);
    }
}

// Lists all runs of the facts with their verdicts, then places the pictures. `source` is called
// with a picture's index and returns what its src attribute holds; it goes in unescaped, so it
// must be fit for an attribute as it is.
void runsPart(QString& html, const ReportContent& c, const QList<ReportPicture>& pictures,
              const std::function<QString(int)>& source) {
    html += QStringLiteral("<h2>%1</h2>\n").arg(escaped(Texts::ReportRuns));
    if (c.facts.runs.isEmpty()) {
        html += QStringLiteral("<p>%1</p>\n").arg(escaped(Texts::RunCheckNoRun));
    } else {
        HtmlTable table(html);
        table.header({QStringLiteral("#"), escaped(Texts::ReportRunResult)});
        for (qsizetype i = 0; i < c.facts.runs.size(); ++i) {
            const RunCheck& run = c.facts.runs.at(i);
            // Only a clean run is green. Every other verdict is red here, including those the run
            // curve's window shows in brown.
            const QString colour =
                run.verdict == RunCheck::Verdict::Clean ? kPassedColour : kFailedColour;
            table.row({QString::number(i + 1), QStringLiteral("<span style=\"color:%1\">%2</span>")
                                                   .arg(colour, escaped(RunCheckText(run)))});
        }
    }
    // The lowest possible time stands for no limit. The note is added only when runs before some
    // moment do not count.
    if (RunsCountFrom(c.facts) != std::numeric_limits<qint64>::min())
        html += QStringLiteral("<p class=\"note\">%1</p>\n").arg(escaped(Texts::ReportRunsNote));
    // The pictures on a page of their own, so that no page break parts one from its caption.
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const ReportPicture& p = pictures.at(i);
        // The first arg() fills %1 to %3 in one pass; the two that follow each take the lowest
        // marker left, so the width goes to %4 and the height to %5. The sizes are CSS pixels,
        // while the image itself has more.
        html += QStringLiteral("<p class=\"%1\">%2</p>\n<p><img src=\"%3\" width=\"%4\" "
                               "height=\"%5\" alt=\"%2\"></p>\n")
                    .arg(i == 0 ? QStringLiteral("picture first") : QStringLiteral("picture"),
                         escaped(p.caption), source(static_cast<int>(i)))
                    .arg(kPictureWidth)
                    .arg(kPictureHeight);
    }
}

// Only the texts are escaped. The &nbsp; entities are markup and must reach the document as they
// are, since ordinary spaces in a row would collapse into one.
void signaturePart(QString& html) {
    const QString line = QStringLiteral("&nbsp;______________________&nbsp;&nbsp;&nbsp;&nbsp;");
    const QString date = escaped(Texts::ReportDate) + QStringLiteral("&nbsp;______________");
    html += QStringLiteral("<p class=\"sign\">%1%2%3</p>\n")
                .arg(escaped(Texts::ReportSignature), line, date);
    html += QStringLiteral("<p class=\"sign\">%1%2%3</p>\n")
                .arg(escaped(Texts::ReportAcceptance), line, date);
}

// ---- The text layer of the PDF --------------------------------------------------------------

// Each glyph of `font` by the lowest code point of the Basic Multilingual Plane mapped to it,
// as Qt's PDF writer names it, and each code point's glyph.
struct GlyphNames {
    // Zero means that the font has no glyph for the code point.
    QList<quint32> glyphOf;          // by code point
    // Holds no entry for glyph 0, so a missing character is never given a name.
    QHash<quint32, char16_t> lowest; // by glyph
};

// Asks the font for the whole plane at once and inverts the answer.
GlyphNames glyphNames(const QRawFont& font) {
    // The string has one unit for each code point, so a position in it is the code point. Zero and
    // the surrogates stay spaces: a high and a low surrogate side by side would be read as one
    // character and shift every glyph after them.
    QString all(0x10000, QLatin1Char(' '));
    for (int u = 1; u < 0x10000; ++u)
        if (!QChar::isSurrogate(char32_t(u))) all[u] = QChar(char16_t(u));
    GlyphNames names;
    names.glyphOf = font.glyphIndexesForString(all);
    // Keeps every 16-bit value a valid index, whatever the length of the font's answer. Added
    // entries are zero.
    names.glyphOf.resize(0x10000);
    // Runs downwards because insert() replaces: the last code point stored for a glyph is the
    // lowest. Where U+6B62 and U+2F4C share one, U+6B62 is stored first and U+2F4C then takes its
    // place. Surrogates are skipped, as their positions hold the glyph of the space.
    for (int u = 0x10000 - 1; u >= 1; --u) {
        const quint32 g = names.glyphOf.at(u);
        if (g != 0 && !QChar::isSurrogate(char32_t(u))) names.lowest.insert(g, char16_t(u));
    }
    return names;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The <hex> tokens of one line of a CMap: where each starts (after '<') and its length, and
// whether it stands inside [ ].
struct HexToken {
    // Offsets into the whole PDF, not into the line, so that rename() can write at them directly.
    qsizetype at, length;
    bool inArray;
};

// Looks at the bytes from `from` up to but not including `to`. A '<' counts only if nothing but
// hex digits stand between it and the next '>', so the "<<" that opens a dictionary yields no
// token.
QList<HexToken> hexTokens(const QByteArray& pdf, qsizetype from, qsizetype to) {
    QList<HexToken> tokens;
    bool inArray = false;
    for (qsizetype i = from; i < to; ++i) {
        const char c = pdf.at(i);
        if (c == '[') inArray = true;
        if (c == ']') inArray = false;
        if (c != '<') continue;
        qsizetype j = i + 1;
        while (j < to && isHexDigit(pdf.at(j)))
            ++j;
        if (j < to && pdf.at(j) == '>') tokens.append({i + 1, j - i - 1, inArray});
        i = j;
    }
    return tokens;
}

// Replaces one code point in place if a rename is known for it. Four digits are a single UTF-16
// unit; a longer token stands for several units and is left alone.
void rename(QByteArray& pdf, const HexToken& token, const QHash<char16_t, char16_t>& renames) {
    if (token.length != 4) return;
    bool ok = false;
    const uint named = pdf.mid(token.at, 4).toUInt(&ok, 16);
    const auto to = renames.constFind(char16_t(named));
    if (!ok || to == renames.cend()) return;
    // Always four digits, padded with zeros: 0xE9 becomes 00E9. The replacement is as long as what
    // it replaces, which keeps the PDF's offsets and all the token positions already found valid.
    const QByteArray hex = QByteArray::number(uint(*to), 16).toUpper().rightJustified(4, '0');
    pdf.replace(token.at, 4, hex);
}

} // namespace

// Works in two stages: first it finds, font by font, which names in the PDF stand for another
// character of the text, then it walks through the CMaps and replaces them. Only CMaps that stand
// uncompressed in the bytes are found. `fonts` must cover the faces the text was drawn with, as
// the glyphs are looked up there.
QByteArray WithTextAsWritten(QByteArray pdf, const QString& text, const QList<QFont>& fonts) {
    // What the PDF names → what the text has, for each glyph that both share.
    QHash<char16_t, char16_t> renames;
    // Characters beyond the Basic Multilingual Plane take two units and are left out, as the glyph
    // names cover single units only.
    QSet<char16_t> used;
    for (const QChar c : text)
        if (!c.isSurrogate()) used.insert(c.unicode());
    for (const QFont& font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid()) continue;
        const GlyphNames names = glyphNames(raw);
        for (const char16_t c : used) {
            const quint32 g = names.glyphOf.at(c);
            const char16_t named = names.lowest.value(g, c);
            // A name is replaced only where that is unambiguous. If the text has 止 and the PDF
            // says ⽌, the pair is stored; if the text has ⽌ as well, the glyph may stand for
            // either and the name stays. When two characters compete for one name, the first met
            // keeps it.
            if (g != 0 && named != c && !used.contains(named) && !renames.contains(named))
                renames.insert(named, c);
        }
    }
    if (renames.isEmpty()) return pdf;

    qsizetype from = 0;
    // Each pass handles one CMap, from begincmap to its endcmap. A map without an end stops the
    // search and leaves the rest unchanged.
    while ((from = pdf.indexOf("begincmap", from)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", from);
        if (end < 0) break;
        enum class Part { None, Ranges, Chars } part = Part::None;
        qsizetype line = from;
        while (line < end) {
            qsizetype next = pdf.indexOf('\n', line);
            if (next < 0 || next > end) next = end;
            const QByteArray words = pdf.mid(line, next - line).trimmed();
            // The operator follows a count on its line, as in "12 beginbfrange", hence the test of
            // the line's end. The end markers start their line instead.
            if (words.endsWith("beginbfrange")) {
                part = Part::Ranges;
            } else if (words.endsWith("beginbfchar")) {
                part = Part::Chars;
            } else if (words.startsWith("endbf")) {
                part = Part::None;
            } else if (part != Part::None) {
                const QList<HexToken> tokens = hexTokens(pdf, line, next);
                // An entry here is a glyph code followed by its character; only the second is a
                // name to put right.
                if (part == Part::Chars && tokens.size() == 2) {
                    rename(pdf, tokens.at(1), renames);
                } else if (part == Part::Ranges && tokens.size() >= 3) {
                    // A range is its first code, its last code and then either an array with a
                    // name for each code or a single start name. In an array each name stands for
                    // one glyph, so each can be changed separately.
                    if (tokens.at(2).inArray) {
                        for (qsizetype k = 2; k < tokens.size(); ++k)
                            rename(pdf, tokens.at(k), renames);
                    } else if (tokens.size() == 3 &&
                               pdf.mid(tokens.at(0).at, tokens.at(0).length) ==
                                   pdf.mid(tokens.at(1).at, tokens.at(1).length)) {
                        // A range of one; a longer one counts on from its first code point
                        // and is left as it is.
                        rename(pdf, tokens.at(2), renames);
                    }
                }
            }
            // On the last line `next` equals `end`, so this step goes past it and ends the loop.
            line = next + 1;
        }
        from = end;
    }
    return pdf;
}

// The families are tried in this order, so the first one installed decides the look.
// WithTextAsWritten must be given fonts made here, or it would look up glyphs of another face.
QFont ReportFont(int pointSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("SimHei")});
    font.setPointSize(pointSize);
    font.setBold(bold);
    // Shaping puts glyphs of its own in the place of characters (the ligature of "fi", other
    // forms of digits) that no character of the font maps to, and Qt's PDF writer leaves such
    // glyphs out of the text layer: "2.1.0" would be found as ". .". Latin and Han need none.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Gives at most two pictures, and fewer when a direction has no fitting run or when the content
// carries no record. The captions name the direction and the run's start and end.
QList<ReportPicture> ReportPictures(const ReportContent& c) {
    QList<ReportPicture> pictures;
    if (!c.record) return pictures;
    const FloorTable table = ReportTable(c.facts);
    for (const bool upwards : {true, false}) {
        const std::optional<RunCheck> run =
            NewestRun(c.facts.runs, table, upwards, true, RunsCountFrom(c.facts));
        if (!run) continue;
        // The picture reaches beyond the run on both sides: a run from 10,000 to 25,000 ms is
        // drawn from 8,000 to 27,000 ms, so that the standstill around it can be seen.
        const QImage image = RunChart::Picture(*c.record, table, run->startMsecs - kPictureMarginMs,
                                               run->endMsecs + kPictureMarginMs,
                                               QSize(kPictureWidth, kPictureHeight), kPictureScale);
        pictures.append(
            {Texts::ReportPicture.arg(upwards ? Texts::GoingUp : Texts::GoingDown,
                                      RunClockText(run->startMsecs), RunClockText(run->endMsecs)),
             image});
    }
    return pictures;
}

// Both formats share this text, so their content cannot drift apart. Only the font and width rules
// for a browser and the pictures' sources differ.
QString ReportHtmlText(const ReportContent& c, const QList<ReportPicture>& pictures,
                       const std::function<QString(int)>& source, bool forBrowser) {
    QString html;
    html.reserve(32 * 1024);
    // A browser takes its own Chinese face where the report's is missing, and keeps the lines
    // to the width of a page.
    const QLatin1String browser(forBrowser ? "body { font-family: \"Noto Sans CJK SC\", "
                                             "\"Microsoft YaHei\", \"PingFang SC\", sans-serif; "
                                             "max-width: 48em; }\n"
                                           : "");
    // Title, style sheet and browser rules go in with one arg() call; the title is used twice, in
    // the head and as the heading.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta "
                           "charset=\"utf-8\">\n<title>%1</title>\n<style>%2%3</style>\n</head>\n"
                           "<body>\n<h1>%1</h1>\n")
                .arg(escaped(Texts::ReportTitle), QLatin1String(kStyle), browser);
    verdictPart(html, c.verdict);
    basicsPart(html, c);
    configurationPart(html, c);
    tablePart(html, c);
    runsPart(html, c, pictures, source);
    signaturePart(html);
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

// Lays the HTML out in a QTextDocument, prints that to memory and then corrects the text layer.
// The pictures must be registered under their names before setHtml, so that the layout finds them.
QByteArray ReportPdf(const ReportContent& c) {
    const QList<ReportPicture> pictures = ReportPictures(c);
    QTextDocument document;
    document.setDefaultFont(ReportFont(10));
    for (qsizetype i = 0; i < pictures.size(); ++i)
        document.addResource(QTextDocument::ImageResource,
                             QUrl(QStringLiteral("report:run%1").arg(i)), pictures.at(i).image);
    // Must build the same names as the addResource calls above, or the images would not be found.
    const auto resource = [](int i) { return QStringLiteral("report:run%1").arg(i); };
    document.setHtml(ReportHtmlText(c, pictures, resource, false));

    QByteArray pdf;
    {
        // The inner scope ends the writer before the buffer and both before the bytes are used:
        // the PDF is complete only once its writer is gone.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(Texts::ReportTitle);
        writer.setCreator(c.tool);
        // QTextDocument prints with margins of its own (2 cm) and the page numbers in them.
        document.print(&writer);
    }
    // The regular and the bold face are both given, as headings and the verdict are bold. The size
    // does not matter for which glyph a character gets.
    return WithTextAsWritten(pdf, document.toPlainText(), {ReportFont(10), ReportFont(10, true)});
}

// The images are encoded before the text is built, because the source function hands them out by
// index while ReportHtmlText runs. Base64 text needs no escaping inside an attribute.
QByteArray ReportHtml(const ReportContent& c) {
    const QList<ReportPicture> pictures = ReportPictures(c);
    QList<QByteArray> pngs;
    for (const ReportPicture& p : pictures) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        p.image.save(&buffer, "PNG");
        pngs << png;
    }
    const auto source = [&](int i) {
        return QStringLiteral("data:image/png;base64,") +
               QString::fromLatin1(pngs.at(i).toBase64());
    };
    // The encoding must match the charset that the document's head declares.
    return ReportHtmlText(c, pictures, source, true).toUtf8();
}
