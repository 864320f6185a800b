#include "About.h"

#include "FontFamilies.h"
#include "editing/WordJoiners.h"

#include <QKeyEvent>
#include <QScreen>

TAboutBox *AboutBox = nullptr;

namespace {

QFont labelFont(const QStringList &families, int pixelHeight, bool bold = false)
{
    QFont font;
    font.setFamilies(InstalledFamilyOf(families));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // Only the buttons named here: window managers offer all of theirs otherwise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    // Laid out for a 96-dpi screen; other screens scale in proportion.
    const double scale = logicalDpiY() / 96.0;
    const auto scaled = [scale](int value) { return qRound(value * scale); };
    for (QWidget *part : findChildren<QWidget *>(Qt::FindDirectChildrenOnly) + Panel1->findChildren<QWidget *>()) {
        const QRect r = part->geometry();
        part->setGeometry(scaled(r.x()), scaled(r.y()), scaled(r.width()), scaled(r.height()));
    }
    setFixedSize(scaled(258), scaled(190));

    const QStringList gothic = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic")};
    setFont(labelFont(gothic, scaled(12)));
    ProductName->setFont(labelFont({QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans")}, scaled(27)));
    Version->setFont(labelFont(gothic, scaled(16), true));
    Copyright->setFont(labelFont(gothic, scaled(16)));
    Comments->setFont(labelFont(gothic, scaled(16)));
    for (QLabel *navy : {Version, Comments}) {
        QPalette palette = navy->palette();
        palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
        navy->setPalette(palette);
    }
    // Labels fit their texts; Comments keeps its width and wraps, between words.
    for (QLabel *label : Panel1->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            label->setText(WithWordJoiners(label->text()));
    for (QLabel *label : {ProductName, Version, Copyright})
        label->adjustSize();
    Comments->setFixedWidth(Comments->width());
    Comments->adjustSize();
    growToFitLabels(scaled(16));
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/assets/clattern.xpm")));
    OKButton->setFocus();
}

// The labels keep their places. Where the installed fonts need more room than
// the design gave them (Noto CJK is taller and wider than MS P Gothic), the
// panel and the box grow instead of cutting a text off; the margin is kept
// to the panel's right and lower edges, and the OK button stays centred below.
void TAboutBox::growToFitLabels(int margin)
{
    QRect labels;
    for (const QLabel *label : Panel1->findChildren<QLabel *>())
        labels |= label->geometry();
    const QRect inside = Panel1->contentsRect();
    const QSize extra(qMax(0, labels.right() + margin - inside.right()),
                      qMax(0, labels.bottom() + margin - inside.bottom()));
    if (extra.isNull())
        return;
    Panel1->resize(Panel1->size() + extra);
    OKButton->move(OKButton->pos() + QPoint(extra.width() / 2, extra.height()));
    setFixedSize(size() + extra);
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Esc does not close the box
        return;
    }
    QDialog::keyPressEvent(event);
}

// Centred on the screen the first time; afterwards where it was last closed.
void TAboutBox::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
        const QSize outer = frameGeometry().size();
        move(screen.x() + qMax(0, (screen.width() - outer.width()) / 2),
             screen.y() + qMax(0, (screen.height() - outer.height()) / 2));
    }
    OKButton->setFocus();
    QDialog::showEvent(event);
}
