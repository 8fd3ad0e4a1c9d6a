/*
 * Builds the about box in two stages. The constructor lays out a banner, a grid of label and value
 * pairs and an OK button; the labels get translation keys as their text and the values stay empty.
 * OnInitDialog then looks the values up by control ID and fills in the version and the two
 * sources, so the IDs set in the constructor link the two stages.
 */
#include "shell/aboutdlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/imagelib.h"
#include "framework/modulemanager.h"
#include "shell/fonts.h"
#include "shell/versiontext.h"

// The leading :: picks the free function; without it the name would mean this member, which takes
// no count of numbers.
std::string CAboutDlg::VersionText(const std::string& version) { return ::VersionText(version, 4); }

CAboutDlg::CAboutDlg(QWidget* owner, const std::string& version) : MLDialog(DialogIdValue, owner), m_version(version)
{
    setWindowTitle(QStringLiteral("Dialog.About.Title"));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    SetControlId(picture, IdPicture);
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumHeight(60);
    picture->setStyleSheet(QStringLiteral("background: rgb(0,51,102); color: white;"));
    QFont big = UiFont(28, true);
    picture->setFont(big);
    picture->setText(QStringLiteral("Nalo"));
    layout->addWidget(picture);

    auto* grid = new QGridLayout();
    // A further line in the grid needs an entry here and a text for its value in OnInitDialog.
    const struct {
        int label;
        const char* key;
        int value;
    } rows[] = {
        {IdVersionLabel, "Dialog.About.KELVOVersion", IdVersion},
        {IdBundleLabel, "Dialog.About.BundleVersion", IdBundleSource},
        {IdLanguageLabel, "Dialog.About.LanguageVersion", IdLanguageSource},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromLatin1(r.key), this);
        SetControlId(label, r.label);
        auto* value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SetControlId(value, r.value);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IdOk);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

bool CAboutDlg::OnInitDialog()
{
    // The base class goes first, while the labels still hold their keys and the values, which are
    // finished text, are still empty.
    MLDialog::OnInitDialog();
    auto* version = qobject_cast<QLabel*>(Control(IdVersion));
    auto* bundle = qobject_cast<QLabel*>(Control(IdBundleSource));
    auto* language = qobject_cast<QLabel*>(Control(IdLanguageSource));
    if (!version || !bundle || !language)
        return true;  // shown without these texts
    version->setText(QString::fromLatin1(VersionText(m_version)));
    bundle->setText(QString::fromLatin1(ImageLib::GetSource(NaloModuleManager::BundleFile)));
    language->setText(QString::fromLatin1(ImageLib::GetSource(NaloModuleManager::LanguageFile)));
    return true;
}
