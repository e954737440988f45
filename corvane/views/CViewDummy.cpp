/*
 * Defines the empty page's constructor, which only passes the parent to QWidget.
 */
#include "CViewDummy.h"

CViewDummy::CViewDummy(QWidget* parent) : QWidget(parent) {}
