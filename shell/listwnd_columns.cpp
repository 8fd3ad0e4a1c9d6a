// The entity list's table and its columns: the table made for the form the
// module gives, one column per listable item (the variants of a field share
// one) with its header, alignment and value map, and the column widths
// fitted to the texts shown.
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTableView>

#include "core/imagelib.h"
#include "framework/formdef.h"
#include "shell/fonts.h"
#include "shell/listwnd.h"
#include "shell/listwnd_internal.h"
#include "shell/sharppicture.h"

using listwnd::Latin1;

namespace {

constexpr int kListControlId = 1;
constexpr int kCellHeight = 16;

Qt::Alignment CellAlignment(const FormItem& item)
{
    switch (item.Align) {
    case FormItem::AlignCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case FormItem::AlignRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QIcon RowIcon(const char* name)
{
    const Picture picture = ImageLib::GetImage(name);
    if (picture.isNull())
        return QIcon();
    // 16 x 16 on white, as the list's image list holds them; with a copy at
    // twice the size also its cell for a screen of twice the pixels, which
    // the list takes there.
    const auto cell = [&picture](qreal ratio) {
        QImage image(QSize(16, 16) * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter g(&image);
        g.drawImage(QRect(0, 0, 16, 16), SharpPicture(g, picture));
        g.end();
        return QPixmap::fromImage(image);
    };
    QIcon icon(cell(1.0));
    if (!ImageLib::GetTwice(picture).isNull())
        icon.addPixmap(cell(2.0));
    return icon;
}

}  // namespace

// ---------------------------------------------------------------- the table

void ListWnd::DoSetForm(ListUserIf* user, const FormDef* form)
{
    m_user = user;
    m_form = form;
    if (m_table || !form)
        return;
    m_aligner.Attach(this, static_cast<QWidget*>(nullptr), true);

    m_table = new QTableView(this);
    QTableView* t = m_table;
    t->setProperty("controlId", kListControlId);
    t->setGeometry(rect());
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setShowGrid(true);
    t->setWordWrap(false);
    t->setSortingEnabled(false);  // rows are ordered by our own comparison
    t->verticalHeader()->hide();
    QFont font = UiFont(kCellHeight - 4);
    t->setFont(font);
    t->horizontalHeader()->setFont(font);
    t->verticalHeader()->setDefaultSectionSize(kCellHeight + 4);
    t->setIconSize(QSize(16, 16));
    t->horizontalHeader()->setHighlightSections(false);
    t->horizontalHeader()->setSectionsClickable(true);
    t->horizontalHeader()->setSortIndicatorShown(true);
    t->horizontalHeader()->setStretchLastSection(false);
    // The selection stays visible when the list loses the focus.
    QPalette palette = t->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    t->setPalette(palette);
    QObject::connect(t->horizontalHeader(), &QHeaderView::sectionClicked, t,
                     [this](int column) { OnHeaderClicked(column); });
    t->installEventFilter(this);
    t->viewport()->installEventFilter(this);
    m_validIcon = RowIcon("ListRowValid.png");
    m_invalidIcon = RowIcon("ListRowInvalid.png");

    // One column per listable item; the variants of a field share one.
    for (const FormItem& item : *form) {
        if (item.Invisible || item.HideInList || !item.IsListable())
            continue;
        int column = static_cast<int>(m_columnItems.size());
        bool isNew = true;
        const size_t bar = item.Id.find('|');
        if (item.Dynamic && bar != std::string::npos) {
            const std::string base = item.Id.substr(0, bar);
            for (const auto& [id, c] : m_columnMap) {
                const size_t b = id.find('|');
                if (b != std::string::npos && id.substr(0, b) == base) {
                    column = c.column;
                    isNew = false;
                    break;
                }
            }
        }
        if (m_sourceIds.size() < ListRow::MaxSources) {
            const auto [it, added]
                = m_columnMap.emplace(item.Id, ItemColumn{column, static_cast<uint16_t>(m_sourceIds.size() + 1)});
            if (added)
                m_sourceIds.push_back(&it->first);
        }
        if (isNew) {
            m_columnItems.push_back(&item);
            m_headers.push_back(Latin1(item.Name.ToString()));
            m_alignments.push_back(CellAlignment(item));
        } else {
            m_columnItems[static_cast<size_t>(column)] = &item;
        }
    }
    m_valueMaps.resize(m_columnItems.size());
    m_model = new Model(*this, t);
    t->setModel(m_model);
    t->horizontalHeader()->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
    t->show();

    m_aligner.AddWindow(t, AnchorStretchX | AnchorStretchY | AnchorFitColumns, -1, kListControlId);
    m_aligner.Layout();
}

int ListWnd::ColumnOf(const std::string& itemId) const
{
    auto it = m_columnMap.find(itemId);
    return it == m_columnMap.end() ? -1 : it->second.column;
}

void ListWnd::FitColumns()
{
    if (m_table)
        m_aligner.FitListColumns(m_table);
}
