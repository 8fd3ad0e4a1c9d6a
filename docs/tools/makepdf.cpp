// Turns one of the program's documents, a Markdown file with its pictures
// beside it, into a PDF file of A4 pages:
//
//   nalo-makepdf SOURCE.md OUTPUT.pdf [--pages DIR]
//
// (--pages also leaves every page as a PNG picture in DIR, for review.)
// Qt's own text document lays the text out (headings, lists, tables, code,
// pictures scaled to the width of the text), its PDF writer makes the pages;
// every page carries its number. Runs without a display, at build time.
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
#include <QTextTable>
#include <QUrl>

#include <cstdio>
#include <vector>

namespace {

constexpr int kResolution = 300;       // dots per inch of the PDF writer
constexpr double kMarginMm = 20.0;     // around the text on every side
constexpr double kPictureShare = 0.8;  // widest picture, of the text's width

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
// size at the screen's 96 dots per inch, no wider than a share of the text.
// A picture that cannot be read fails the build.
bool PlacePictures(QTextDocument& doc, const QString& folder, double textWidth)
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
    const double widest = textWidth * kPictureShare * 96.0 / kResolution;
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
        f.format.setWidth(width);
        f.format.setHeight(height);
        QTextCursor cursor(&doc);
        cursor.setPosition(f.position);
        cursor.setPosition(f.position + f.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(f.format);
    }
    return true;
}

// One page: its part of the laid-out text and, below it, its number.
void PaintPage(QPainter& painter, QTextDocument& doc, int page, const QRectF& text, const QRectF& full)
{
    const double height = doc.pageSize().height();
    painter.save();
    painter.translate(text.left(), text.top() - page * height);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, page * height, text.width(), height);
    painter.setClipRect(context.clip);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
    // The number's size in the layout's pixels, so that it keeps its size
    // on a painter that scales (the review pictures).
    QFont small = doc.defaultFont();
    small.setPixelSize(qRound(8.5 * kResolution / 72.0));
    painter.setFont(small);
    painter.setPen(QColor(0x55, 0x5d, 0x66));
    const QRectF footer(text.left(), text.bottom(), text.width(), full.bottom() - text.bottom());
    painter.drawText(footer, Qt::AlignCenter, QStringLiteral("%1 / %2").arg(page + 1).arg(doc.pageCount()));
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
    doc.setPageSize(text.size());
    FormatTables(doc);
    if (!PlacePictures(doc, QFileInfo(source).absolutePath(), text.width()))
        return 1;
    writer.setTitle(TitleOf(doc));

    QPainter painter;
    if (!painter.begin(&writer)) {
        std::fprintf(stderr, "makepdf: cannot write %s\n", argv[2]);
        return 1;
    }
    for (int page = 0; page < doc.pageCount(); ++page) {
        if (page > 0)
            writer.newPage();
        PaintPage(painter, doc, page, text, full);
    }
    painter.end();

    // For review: every page as a picture of 100 dots per inch.
    if (argc == 5 && QByteArray(argv[3]) == "--pages") {
        const double scale = 100.0 / kResolution;
        for (int page = 0; page < doc.pageCount(); ++page) {
            QImage picture((full.size() * scale).toSize(), QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            PaintPage(p, doc, page, text, full);
            p.end();
            picture.save(QStringLiteral("%1/%2-%3.png")
                             .arg(QString::fromLocal8Bit(argv[4]), QFileInfo(output).completeBaseName())
                             .arg(page + 1));
        }
    }
    return QFileInfo(output).size() > 0 ? 0 : 1;
}
