#pragma once

#include <QWidget>

class CPvSubject;
class CUserInterface;

// An empty page: the "Log" tab (the program writes no log), and the stand-in
// for a view class the program was built without.
class CViewDummy : public QWidget
{
    Q_OBJECT

public:
    explicit CViewDummy(QWidget* parent = nullptr);
};
