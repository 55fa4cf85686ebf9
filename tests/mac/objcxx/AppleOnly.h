// Forced in front of every Objective-C++ file of the program when it is compile-checked on
// Linux against GNUstep: what the file uses from Apple's systems that GNUstep's headers or
// Qt's Linux headers do not declare. Written from Apple's and Qt's public documentation.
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

#import <AppKit/AppKit.h>

// The application's tile in the dock (NSApplication.dockTile, macOS 10.5).
@interface NSApplication (TamsorelAppleOnly)
@property(readonly, strong) NSDockTile* dockTile;
@end
