// A tool with a widget of its own: Qt lives in qt/ and app/.
#include <QApplication>
