#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The About dialog: credits, the course notice and the program's icon, with
// the program's tune playing for as long as it is open. Shown modally with
// exec(); it keeps no state between openings.
class TFrm_About : public QDialog {
    Q_OBJECT

public:
    explicit TFrm_About(QWidget* parent = nullptr);

    QPlainTextEdit* mmAbout;
    QLabel* imgAbout;
    QLabel* lblAbout;
    QLabel* lblAboutDetail;
    QPushButton* btnOK;

    void btnOKClick();
    void Frm_AboutShow();
    void Frm_AboutCloseQuery(bool& CanClose);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Every close (the button, the close box, the system menu, Alt+F4) ends
    // in done(), so the close query sits here and nowhere else.
    void done(int result) override;

private:
    void CentreOnScreen();
};
