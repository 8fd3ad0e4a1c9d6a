// Lays out the child windows of one parent: each registered child keeps its
// distances to the edges it is anchored to when the parent changes size, or
// shares the extra space with the other members of its group; a parent
// smaller than its design size can scroll its content instead. It also fits
// the columns of report lists to their texts and keeps the placement of a
// named top-level window in the user settings ("WindowLayout").
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <string>
#include <vector>

class QAbstractItemView;
class QScrollBar;
namespace platform {
class SettingsStoreIf;
}

enum AnchorFlag {
    AnchorFixed = 0,
    AnchorRight = 0x1,         // keeps the distance to the right edge
    AnchorBottom = 0x2,        // keeps the distance to the bottom edge
    AnchorStretchX = 0x4,      // grows with the extra width (not with AnchorRight)
    AnchorStretchY = 0x8,      // grows with the extra height (not with AnchorBottom)
    AnchorGroupX = 0x10,       // moved by the width shares of the members before it
    AnchorGroupY = 0x20,       // moved by the height shares of the members before it
    AnchorShareX = 0x40,       // takes a share of the extra width
    AnchorShareY = 0x80,       // takes a share of the extra height
    AnchorFitColumns = 0x200,  // a report list whose columns are fitted after moving
};

// Scroll requests, numbered as the scroll bars report them.
enum ScrollCode {
    ScrollLineUp = 0,
    ScrollLineDown = 1,
    ScrollPageUp = 2,
    ScrollPageDown = 3,
    ScrollThumbPosition = 4,
    ScrollThumbTrack = 5,
    ScrollTop = 6,
    ScrollBottom = 7,
    ScrollEnd = 8,
};

// The share of member k (0-based) of n in extra pixels: the first
// CeilShare(1) pixels to the first, and so on; consecutive shares abut and
// all n add up to extra, for negative extra too.
int GroupShareStart(int k, int extra, int n);

// Column widths of a report list from its measured texts (no widgets):
// header widths (text + 15) and content widths (widest cell + 22, image
// width added for column 0; 0 when every cell is empty).
std::vector<int> FitColumnWidths(int listWidth, bool hasRows, const std::vector<int>& headerWidths,
                                 const std::vector<int>& contentWidths);

class CWindowAligner {
public:
    static constexpr int LineStep = 10;
    static constexpr int MaximizedBit = 16777216;  // the "_M" value of a maximised window

    CWindowAligner();
    // Over another settings store (not owned; it must outlive the aligner).
    explicit CWindowAligner(platform::SettingsStoreIf& store);
    virtual ~CWindowAligner();

    // Forgets every registration; the design size is designFrom's (or the
    // parent's) client size; a non-empty placement name restores that
    // placement.
    void Attach(QWidget* parent, QWidget* designFrom = nullptr, bool keepMinimum = true,
                const std::string& placementName = "");
    void Attach(QWidget* parent, QSize designSize, bool keepMinimum = true, const std::string& placementName = "");

    // Registers a child with its current rectangle. group: an existing
    // group index or the next new one; -1 none. controlId: the child's
    // "controlId" property, used to find it again; -1 none.
    void AddWindow(QWidget* window, int anchors, int group = -1, int controlId = -1);
    void Layout();

    void OnVScroll(int code, int position);
    void OnHScroll(int code, int position);
    // Scroll ranges from the design size with the client size as page;
    // offsets clamped; then layout.
    void UpdateScrollBars(int clientWidth, int clientHeight);
    void SetContentSize(int width, int height);
    void SetChildRect(QWidget* window, int left, int top, int width, int height);
    bool FitListColumns(QAbstractItemView* list);
    bool GetMinTrackSize(QSize& minimum) const;
    bool Clear();
    bool IsEmpty() const { return m_windows.empty(); }

    void SavePlacement();
    // A top-level window (its saved or first size) is fitted into the
    // available area of its screen.
    void RestorePlacement(const std::string& newName = "");
    // The window made no larger than the area and moved inside it.
    static QRect FitIntoArea(QRect window, const QRect& area);

    // Child scroll bars on the parent's right and bottom edges, shown while
    // the content is larger than the parent; they drive the offsets.
    void EnableScrollBars(bool enable);

    QSize DesignSize() const { return m_design; }
    int HorizontalOffset() const { return m_offsetX; }
    int VerticalOffset() const { return m_offsetY; }
    const std::string& PlacementName() const { return m_placementName; }

private:
    struct AlignedWindow {
        QPointer<QWidget> window;
        int controlId = -1;
        int left = 0;
        int top = 0;
        int rightDistance = 0;
        int bottomDistance = 0;
        int width = 0;
        int height = 0;
        int anchors = 0;
        int group = -1;
    };
    struct Range {
        int min = 0;
        int max = 0;
        int page = 0;
    };

    QWidget* Resolve(AlignedWindow& record) const;
    void Scroll(int& offset, const Range& range, int code, int position);
    static int ClampOffset(int offset, int page, int content);
    void SyncScrollBars();

    platform::SettingsStoreIf* m_store;
    QPointer<QWidget> m_parent;
    QSize m_design;
    bool m_keepMinimum = true;
    std::string m_placementName;
    std::vector<AlignedWindow> m_windows;
    std::vector<int> m_groupCounts;
    int m_offsetX = 0;
    int m_offsetY = 0;
    Range m_rangeX;
    Range m_rangeY;
    bool m_inLayout = false;
    bool m_scrollBars = false;
    QPointer<QScrollBar> m_vbar;
    QPointer<QScrollBar> m_hbar;
};
