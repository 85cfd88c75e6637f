// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TfrmInfo.h"

#include "BuildConfig.h"
#include "core/Formats.h"
#include "core/MessageService.h"
#include "gui/Artwork.h"
#include "gui/TUrlLabel.h"
#include "gui/UiStyle.h"
#include "settings/SettingsFile.h"
#include "shell/Desktop.h"
#include "tariffdb/DbIni.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Wide enough for the caption "Kalvento Software-Info" beside a window manager's buttons.
constexpr int kWidth = 300;
constexpr int kHeight = 291;
constexpr int kGradientSteps = 96;

const QString kWebsiteOffline =
    QStringLiteral("Bitte stellen Sie zunächst eine Online-Verbindung\r\nher, um die Website aufzurufen!");

} // namespace

TfrmInfo::TfrmInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmInfo"));
    // Stays false because TfrmMain::ShowInfo makes the dialog on its own stack and runs exec();
    // deleting it on close would free that object a second time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(VerdanaPixels(11));
    // The texts lie on the white-to-silver gradient the dialog paints itself.
    SetLayoutPalette(this, Qt::white);
    // Every child below is placed in absolute pixels inside this fixed 300 × 291 area, so these
    // sizes and each label's top value must change together.
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("Kalvento Software-Info"));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setPixmap(KalventoLogo(QSize(147, 22), devicePixelRatioF()));
    // Centres the 147-pixel logo: (300 − 147) / 2 = 76 pixels from the left.
    logo->setGeometry((kWidth - 147) / 2, 8, 147, 22);
    logo->setAccessibleName(QStringLiteral("Kalvento"));

    centred(QStringLiteral("Telefon Call-by-Call \nTarif-Ratgeber"), 33, VerdanaPixels(11, true))
        ->setObjectName(QStringLiteral("Title"));
    centred(QStringLiteral("Software-Version " KALVENTO_VERSION), 63, font())
        ->setObjectName(QStringLiteral("Version"));
    centred(QStringLiteral("Tarif-Daten vom ") + FormatDateTime(LastCheck()), 77, font())
        ->setObjectName(QStringLiteral("DataDate"));
    // The data set's own date, beside the time of the last successful check above.
    centred(QStringLiteral("Datenstand ") + FormatDate(LocalDataDate().date()), 90, font())
        ->setObjectName(QStringLiteral("LocalDataDate"));

    // The mail link gets no click action; only the two web links below check for a connection.
    m_mailLink = link("MailLink", QStringLiteral(KALVENTO_SUPPORT_MAIL),
                      QStringLiteral("mailto:" KALVENTO_SUPPORT_MAIL), QStringLiteral("E-Mail senden"), 109);
    m_homeLink =
        link("HomeLink", ShownAddress(QStringLiteral(KALVENTO_HOMEPAGE)), QStringLiteral(KALVENTO_HOMEPAGE),
             QStringLiteral("Homepage im Internet-Browser aufrufen"), 124);
    QFont note = VerdanaPixels(11, true);
    note.setItalic(true);
    centred(QStringLiteral("Ein kostenloser Service\nvon Ostrawin Software"), 150, note)
        ->setObjectName(QStringLiteral("Note"));
    centred(QStringLiteral("Ostrawin Software\nFasanenweg 7\n04155 Leipzig\nDeutschland"), 186, font())
        ->setObjectName(QStringLiteral("Address"));
    m_makerLink = link("MakerLink", ShownAddress(QStringLiteral(KALVENTO_MAKER_PAGE)),
                       QStringLiteral(KALVENTO_MAKER_PAGE),
                       QStringLiteral("Homepage im Internet-Browser aufrufen"), 238);
    // Shared by the home and maker links: when IsOnline() reports no connection, it shows the
    // offline note as an information message.
    const auto offlineNote = [] {
        if (!IsOnline())
            ShowMessage(MessageKind::Information, kWebsiteOffline);
    };
    m_homeLink->setClickAction(offlineNote);
    m_makerLink->setClickAction(offlineNote);

    // The program's own button face, whose focus ring shows on the gradient.
    QPushButton* ok = MakeButton(this, "BtnOK", QStringLiteral("OK"), QRect((kWidth - 49) / 2, 262, 49, 22),
                                 KColor::ButtonFace);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Centring on the parent comes first, and FitOnScreen() runs afterwards so that the centred
    // position is still pulled back onto the screen.
    if (parent)
        CentreOnWindow(this, parent);
    FitOnScreen(this);
}

QLabel* TfrmInfo::centred(const QString& text, int top, const QFont& font)
{
    auto* label = new QLabel(text, this);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label is made as tall as its text's line count. For example, the address has three line
    // breaks, giving four lines and a height of 4 × lineSpacing + 2, which must fit before the
    // maker link's top at 238.
    const int lines = int(text.count(u'\n')) + 1;
    label->setGeometry(4, top, kWidth - 8, lines * QFontMetrics(font).lineSpacing() + 2);
    return label;
}

TUrlLabel* TfrmInfo::link(const char* name, const QString& text, const QString& address, const QString& hint,
                          int top)
{
    auto* label = new TUrlLabel(text, address, KColor::InfoLink, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setToolTip(hint);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A link is always one line high: the font's height plus one pixel.
    label->setGeometry(4, top, kWidth - 8, QFontMetrics(label->font()).height() + 1);
    return label;
}

void TfrmInfo::paintEvent(QPaintEvent*)
{
    // White to silver from top to bottom, in even bands.
    QPainter p(this);
    for (int i = 0; i < kGradientSteps; ++i) {
        // Each band's edges come from integer division over the whole height, so one band ends
        // exactly where the next begins. With height 291, band 0 spans 0 to 3 (291 / 96 = 3), and
        // the bands together cover every row.
        const int y0 = i * height() / kGradientSteps;
        const int y1 = (i + 1) * height() / kGradientSteps;
        // The grey runs from 255 at band 0 to 192 at the last band (255 − 63 × 95 / 95 = 192).
        const int v = 255 - (255 - 192) * i / (kGradientSteps - 1);
        p.fillRect(0, y0, width(), y1 - y0, QColor(v, v, v));
    }
}
