// "About Kelmora": the program icon, the product name and an OK button.
#pragma once
#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
