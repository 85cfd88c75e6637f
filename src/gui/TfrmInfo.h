// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLabel;
class TUrlLabel;

// "Kalvento Software-Info": version, data date, the support, product and maker links. Made
// anew for each showing, so its lines show the present values.
class TfrmInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* parent = nullptr);

    TUrlLabel* mailLink() const { return m_mailLink; }
    TUrlLabel* homeLink() const { return m_homeLink; }
    TUrlLabel* makerLink() const { return m_makerLink; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* centred(const QString& text, int top, const QFont& font);
    TUrlLabel* link(const char* name, const QString& text, const QString& address, const QString& hint,
                    int top);

    TUrlLabel* m_mailLink = nullptr;
    TUrlLabel* m_homeLink = nullptr;
    TUrlLabel* m_makerLink = nullptr;
};
