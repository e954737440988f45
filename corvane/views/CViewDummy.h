#pragma once

#include <QWidget>

class CPvSubject;
class CUserInterface;

// An empty page: the "Log" tab (the program writes no log).
class CViewDummy : public QWidget
{
    Q_OBJECT

public:
    explicit CViewDummy(QWidget* parent = nullptr);
};
