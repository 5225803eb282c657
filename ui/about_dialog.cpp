#include "ui/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "common/file_version.h"
#include "common/vortin_driver.h"
#include "session/app_paths.h"
#include "ui/file_versions.h"

// The program's own version, read back from its file like those of its neighbours.
DRAVIL_FILE_VERSION(DRAVIL_VERSION_MAJOR, DRAVIL_VERSION_MINOR, DRAVIL_VERSION_PATCH, 0);

namespace {

constexpr char kToolFile[] = "Vortin_CLI";  // the command-line tool beside the program
constexpr char kMakerSite[] = "https://quarvex.example/dravil";

// The label belongs to the parent, which deletes it. The object name lets it be found from
// outside, and its text can be selected with the mouse for copying.
QLabel *Field(const char *name, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setObjectName(name);
  label->setFont(QFont("DejaVu Sans Mono", 9));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

CAboutDlg::CAboutDlg(const std::filesystem::path &programFolder, QWidget *parent)
    : QDialog(parent), programFolder_(programFolder) {
  setObjectName("aboutDialog");
  setWindowTitle("About Dravil");
  auto *layout = new QHBoxLayout(this);
  auto *picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
  picture->setAlignment(Qt::AlignTop);
  layout->addWidget(picture);

  // Created without a parent; addLayout below hands it to the outer layout.
  auto *texts = new QVBoxLayout;
  short_ = Field("ctl1281", this);
  // A changed copy has to be set back, since font() gives no way to alter the label's own font.
  QFont big = short_->font();
  big.setBold(true);
  short_->setFont(big);
  texts->addWidget(short_);
  texts->addWidget(new QLabel("In-system programming and inspection of Vexa32 microcontrollers.", this));
  auto *link = new QLabel(QString("<a href=\"%1\">%1</a>").arg(kMakerSite), this);
  link->setObjectName("ctl1108");
  link->setOpenExternalLinks(true);
  texts->addWidget(link);
  texts->addSpacing(8);
  full_ = Field("ctl1278", this);
  tool_ = Field("ctl1280", this);
  driver_ = Field("ctl1279", this);
  texts->addWidget(full_);
  texts->addWidget(tool_);
  texts->addWidget(driver_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  texts->addWidget(buttons);
  layout->addLayout(texts);
  // Comes last because Refresh writes to all four labels, which have no value before they are
  // created above.
  Refresh();
}

void CAboutDlg::Refresh() {
  const AboutTexts t = MakeAboutTexts(ReadFileVersion(RunningProgramFile()),
                                      ReadFileVersion(programFolder_ / kToolFile),
                                      ReadFileVersion(programFolder_ / vortin::kDriverLibraryName));
  short_->setText(QString::fromStdString(t.programShort));
  full_->setText(QString::fromStdString(t.programFull));
  tool_->setText(QString::fromStdString(t.tool));
  driver_->setText(QString::fromStdString(t.driver));
}
