// Forced in front of every Objective-C++ file of the program when it is compile-checked on
// Linux against GNUstep: what Qt declares only in its Apple builds. Written from Qt's public
// documentation. What GNUstep lacks of Apple's own headers is added by the headers of the same
// names beside this one, so that a file sees it only where it imports that header.
#pragma once

// QString's conversions to and from Foundation strings exist only in Qt's Apple builds. Every
// header that qstring.h needs is read first as usual, so that only QString itself sees the
// Apple declarations.
#include <QtCore/qanystringview.h>
#include <QtCore/qarraydata.h>
#include <QtCore/qbytearray.h>
#include <QtCore/qbytearrayview.h>
#include <QtCore/qchar.h>
#include <QtCore/qnamespace.h>
#include <QtCore/qstringalgorithms.h>
#include <QtCore/qstringliteral.h>
#include <QtCore/qstringtokenizer.h>
#define Q_OS_DARWIN 1
#include <QtCore/qstring.h>
#undef Q_OS_DARWIN
