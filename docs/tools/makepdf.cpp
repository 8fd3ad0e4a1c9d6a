// Turns one of the program's documents, a Markdown file with its pictures
// beside it, into a PDF file of A4 pages:
//
//   nalo-makepdf SOURCE.md OUTPUT.pdf [--pages DIR]
//
// (--pages also leaves every page as a PNG picture in DIR, for review.)
// Qt's own text document lays the text out in one column of the text's
// width (headings, lists, tables, code, pictures scaled to the text); the
// column is then cut into pages of the text's height between the lines, so
// that a line, a picture or a table row that does not fit goes whole to the
// next page, a longer block goes on over the page, and a heading goes with
// the first line below it. Every laid-out line is checked to lie whole on a
// page: one that does not fails the build, as nothing may be lost between
// two pages. Qt's PDF writer makes the pages; every page carries its number.
// Runs without a display, at build time.
#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kResolution = 300;    // dots per inch of the PDF writer
constexpr double kMarginMm = 20.0;  // around the text on every side
// A picture is shown at its own size, but no wider than the text (a
// window's picture as large as the page allows) and no taller than a share
// of the page, so that a heading or a line still goes with it.
constexpr double kTallestPicture = 0.8;
// Pixels of the writer kept off a page's edges by what is drawn (below).
constexpr double kEdge = 4.0;

// The title is the text of the first heading.
QString TitleOf(const QTextDocument& doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() == 1)
            return block.text();
    return QString();
}

// Tables get room in their cells, thin rules and a shaded head row.
void FormatTables(QTextDocument& doc)
{
    // Lengths in pixels of a 96 dots per inch screen, as the layout takes them.
    const double mm = 96.0 / 25.4;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextTable* table = QTextCursor(block).currentTable();
        if (table == nullptr || table->cellAt(block.position()).row() != 0
            || table->cellAt(block.position()).column() != 0)
            continue;
        QTextTableFormat format = table->format();
        format.setCellPadding(1.0 * mm);
        format.setCellSpacing(0);
        format.setBorder(0.25 * mm);
        format.setBorderBrush(QColor(0x8a, 0x93, 0x9c));
        format.setBorderCollapse(true);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setTopMargin(1.5 * mm);
        format.setBottomMargin(1.5 * mm);
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextCharFormat head = cell.format();
            head.setBackground(QColor(0xe8, 0xec, 0xf0));
            cell.setFormat(head);
        }
    }
}

// Every picture loaded from beside the source and given its size: its own
// size at the screen's 96 dots per inch, no wider than the text and no
// taller than a share of the page. A picture that cannot be read fails the
// build.
bool PlacePictures(QTextDocument& doc, const QString& folder, const QSizeF& text)
{
    struct Found {
        int position, length;
        QTextImageFormat format;
    };
    std::vector<Found> found;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                found.push_back({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
        }
    // Picture sizes are given in pixels of a 96 dots per inch screen; the
    // layout scales them to the PDF writer's resolution.
    const double widest = text.width() * 96.0 / kResolution;
    const double tallest = text.height() * kTallestPicture * 96.0 / kResolution;
    for (Found& f : found) {
        const QString path = folder + QLatin1Char('/') + f.format.name();
        QImage picture(path);
        if (picture.isNull()) {
            std::fprintf(stderr, "makepdf: cannot read the picture %s\n", qPrintable(path));
            return false;
        }
        doc.addResource(QTextDocument::ImageResource, QUrl(f.format.name()), picture);
        double width = picture.width();
        double height = picture.height();
        if (width > widest) {
            height *= widest / width;
            width = widest;
        }
        if (height > tallest) {
            width *= tallest / height;
            height = tallest;
        }
        f.format.setWidth(width);
        f.format.setHeight(height);
        QTextCursor cursor(&doc);
        cursor.setPosition(f.position);
        cursor.setPosition(f.position + f.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(f.format);
    }
    return true;
}

// Lays the whole document out anew in one column of the given width. Qt's
// layout works on from each later change alone and then leaves blocks out
// of what it draws; set after every change, the width makes it lay out
// everything from the start.
void LayOut(QTextDocument& doc, double width)
{
    doc.setPageSize(QSizeF());
    doc.setPageSize(QSizeF(width, -1));
    doc.documentLayout()->documentSize();
}

// Where a line lies in the laid-out column.
QRectF LineRect(const QTextDocument& doc, const QTextBlock& block, int line)
{
    const QRectF box = doc.documentLayout()->blockBoundingRect(block);
    const QTextLine text = block.layout()->lineAt(line);
    return QRectF(box.left() + text.x(), box.top() + text.y(), text.width(), text.height());
}

// A stretch of the column that a page boundary must not cut; of a table,
// the row it is or lies in.
struct Unit {
    double top, bottom;
    bool heading;
    const QTextTable* table = nullptr;
    int row = 0;
};

// The stretches that stay together: each line (a picture is a line of its
// own), each heading whole, each table row with the room in its cells (a
// row taller than a page by its lines).
std::vector<Unit> UnitsOf(const QTextDocument& doc, double pageHeight)
{
    std::vector<Unit> units;
    struct Row {
        double top = 1e300, bottom = -1e300, room = 0;
        std::vector<Unit> lines;
    };
    std::map<std::pair<const QTextTable*, int>, Row> rows;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int count = block.layout()->lineCount();
        if (count == 0)
            continue;
        if (const QTextTable* table = QTextCursor(block).currentTable()) {
            const int index = table->cellAt(block.position()).row();
            Row& row = rows[{table, index}];
            // The cell's padding and rule, from the screen's pixels the
            // format gives to the writer's.
            row.room = (table->format().cellPadding() + table->format().border()) * kResolution / 96.0;
            for (int line = 0; line < count; ++line) {
                const QRectF rect = LineRect(doc, block, line);
                row.top = std::min(row.top, rect.top());
                row.bottom = std::max(row.bottom, rect.bottom());
                row.lines.push_back({rect.top(), rect.bottom(), false, table, index});
            }
            continue;
        }
        if (block.blockFormat().headingLevel() > 0) {
            units.push_back({LineRect(doc, block, 0).top(), LineRect(doc, block, count - 1).bottom(), true});
            continue;
        }
        for (int line = 0; line < count; ++line) {
            const QRectF rect = LineRect(doc, block, line);
            units.push_back({rect.top(), rect.bottom(), false});
        }
    }
    for (const auto& [where, row] : rows) {
        const Unit whole{row.top - row.room, row.bottom + row.room, false, where.first, where.second};
        if (whole.bottom - whole.top <= pageHeight)
            units.push_back(whole);
        else
            units.insert(units.end(), row.lines.begin(), row.lines.end());
    }
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.top < b.top; });
    // A heading reaches down to the end of what follows it.
    for (size_t i = units.size(); i-- > 1;)
        if (units[i - 1].heading)
            units[i - 1].bottom = std::max(units[i - 1].bottom, units[i].bottom);
    return units;
}

// The pages: from where each begins in the column to where it ends, and,
// on a page that goes on with a table, where the table's head row lies
// (shown again above the rest).
struct Page {
    double top, end;
    double headTop = 0, headEnd = 0;
};

// Cuts the column into pages of the given height: each page ends at the
// top of the first stretch that it cannot hold whole, or full when none is
// cut; the next page begins with the next stretch.
std::vector<Page> Paginate(const QTextDocument& doc, double height)
{
    const std::vector<Unit> units = UnitsOf(doc, height);
    std::map<const QTextTable*, const Unit*> heads;
    for (const Unit& unit : units)
        if (unit.table && unit.row == 0 && !heads.count(unit.table))
            heads[unit.table] = &unit;
    const double last = doc.documentLayout()->documentSize().height();
    std::vector<Page> pages;
    Page page{0, 0};
    for (;;) {
        const double limit = page.top + height - (page.headEnd - page.headTop);
        if (limit >= last)
            break;
        page.end = limit;
        for (const Unit& unit : units)
            if (unit.top < limit && unit.bottom > limit && unit.top > page.top + 1)
                page.end = std::min(page.end, unit.top);
        pages.push_back(page);
        const auto next
            = std::find_if(units.begin(), units.end(), [&](const Unit& unit) { return unit.top >= page.end - 0.5; });
        page = Page{next == units.end() ? last : next->top, 0};
        if (next != units.end() && next->table && next->row > 0)
            if (const auto head = heads.find(next->table); head != heads.end())
                page.headTop = head->second->top, page.headEnd = head->second->bottom;
    }
    page.end = std::max(page.top, last);
    pages.push_back(page);
    return pages;
}

// A block that goes on over a page becomes two at the line the page turns
// on, the second without a margin above or an indent of its own, so that
// the layout does not change (a list item's rest leaves the list, keeping
// its place, or it would get a mark of its own). Qt draws each block with
// the line above its clip, hidden on the page but still in the file's text:
// a block wholly on its page has none. True when a block was split.
bool SplitBlocksAtPages(QTextDocument& doc, const std::vector<Page>& pages)
{
    std::vector<std::pair<int, QTextBlock>> splits;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (QTextCursor(block).currentTable() != nullptr)
            continue;
        for (size_t page = 1; page < pages.size(); ++page)
            for (int line = 1; line < block.layout()->lineCount(); ++line)
                if (LineRect(doc, block, line - 1).top() < pages[page].top - 0.5
                    && LineRect(doc, block, line).top() >= pages[page].top - 0.5) {
                    splits.emplace_back(block.position() + block.layout()->lineAt(line).textStart(), block);
                    break;
                }
    }
    // From the end, so that the places before stay where they are.
    std::sort(splits.begin(), splits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [position, block] : splits) {
        QTextBlockFormat rest = block.blockFormat();
        rest.setTopMargin(0);
        rest.setTextIndent(0);
        QTextBlockFormat first = block.blockFormat();
        first.setBottomMargin(0);
        QTextCursor(block).setBlockFormat(first);
        QTextCursor cursor(&doc);
        cursor.setPosition(position);
        cursor.insertBlock(rest);
        if (QTextList* list = cursor.block().textList())
            list->remove(cursor.block());
    }
    return !splits.empty();
}

// Every laid-out line lies whole on a page; the first that does not is
// reported.
bool EveryLineOnAPage(const QTextDocument& doc, const std::vector<Page>& pages)
{
    const double slack = 0.5;  // a rounding's worth
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (int line = 0; line < block.layout()->lineCount(); ++line) {
            const QRectF rect = LineRect(doc, block, line);
            const bool held = std::any_of(pages.begin(), pages.end(), [&](const Page& page) {
                return rect.top() >= page.top - slack && rect.bottom() <= page.end + slack;
            });
            if (!held) {
                std::fprintf(stderr, "makepdf: the line at \"%s\" lies on no page whole\n",
                             qPrintable(block.text().left(40)));
                return false;
            }
        }
    return true;
}

// One page: its part of the laid-out column and, below it, its number.
// Only what lies inside the page is drawn: a line just above or below it
// would be hidden, but still be in the file's text. The layout draws each
// line that touches its clip, and a line's box reaches a little into the
// next: the clip keeps some pixels off the page's edges.
void PaintPage(QPainter& painter, QTextDocument& doc, const std::vector<Page>& pages, int page, const QRectF& text,
               const QRectF& full)
{
    const Page& shown = pages[page];
    // A stretch of the column, drawn from the given height of the page on.
    // (A clip that is no rectangle would draw everything.)
    auto draw = [&](double from, double to, double at) {
        painter.save();
        painter.translate(text.left(), text.top() + at - from);
        painter.setClipRect(QRectF(0, from, text.width(), to - from));
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, from + kEdge, text.width(), to - from - 2 * kEdge);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
    };
    if (shown.headEnd > shown.headTop)
        draw(shown.headTop, shown.headEnd, 0);
    draw(shown.top, shown.end, shown.headEnd - shown.headTop);
    // The number's size in the layout's pixels, so that it keeps its size
    // on a painter that scales (the review pictures).
    QFont small = doc.defaultFont();
    small.setPixelSize(qRound(8.5 * kResolution / 72.0));
    painter.setFont(small);
    painter.setPen(QColor(0x55, 0x5d, 0x66));
    const QRectF footer(text.left(), text.bottom(), text.width(), full.bottom() - text.bottom());
    painter.drawText(footer, Qt::AlignCenter, QStringLiteral("%1 / %2").arg(page + 1).arg(pages.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s SOURCE.md OUTPUT.pdf [--pages DIR]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makepdf: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(in.readAll());

    QPdfWriter writer(output);
    writer.setResolution(kResolution);
    writer.setCreator(QStringLiteral("Nalo"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    const QRectF full(QPointF(0, 0), writer.pageLayout().fullRectPixels(kResolution).size());
    const double margin = kMarginMm / 25.4 * kResolution;
    const QRectF text = full.adjusted(margin, margin, -margin, -margin);

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    FormatTables(doc);
    if (!PlacePictures(doc, QFileInfo(source).absolutePath(), text.size()))
        return 1;
    LayOut(doc, text.width());
    std::vector<Page> pages = Paginate(doc, text.height());
    for (int round = 0; round < 8 && SplitBlocksAtPages(doc, pages); ++round) {
        LayOut(doc, text.width());
        pages = Paginate(doc, text.height());
    }
    if (!EveryLineOnAPage(doc, pages))
        return 1;
    writer.setTitle(TitleOf(doc));

    QPainter painter;
    if (!painter.begin(&writer)) {
        std::fprintf(stderr, "makepdf: cannot write %s\n", argv[2]);
        return 1;
    }
    for (int page = 0; page < static_cast<int>(pages.size()); ++page) {
        if (page > 0)
            writer.newPage();
        PaintPage(painter, doc, pages, page, text, full);
    }
    painter.end();

    // For review: every page as a picture of 100 dots per inch.
    if (argc == 5 && QByteArray(argv[3]) == "--pages") {
        const double scale = 100.0 / kResolution;
        for (int page = 0; page < static_cast<int>(pages.size()); ++page) {
            QImage picture((full.size() * scale).toSize(), QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            PaintPage(p, doc, pages, page, text, full);
            p.end();
            picture.save(QStringLiteral("%1/%2-%3.png")
                             .arg(QString::fromLocal8Bit(argv[4]), QFileInfo(output).completeBaseName())
                             .arg(page + 1));
        }
    }
    return QFileInfo(output).size() > 0 ? 0 : 1;
}
