// GNUstep's AppKit, and what the program uses of Apple's AppKit that GNUstep does not declare,
// written from Apple's public documentation. Only for compile checks.
#pragma once

#include_next <AppKit/AppKit.h>

// The application's tile in the dock (NSApplication.dockTile, macOS 10.5).
@interface NSApplication (TamsorelAppleOnly)
@property(readonly, strong) NSDockTile* dockTile;
@end

// The spell checker's languages (macOS 10.5) and its guesses for a word (macOS 10.6).
@interface NSSpellChecker (TamsorelAppleOnly)
@property(readonly, copy) NSArray* availableLanguages;
- (NSArray*)guessesForWordRange:(NSRange)range
                       inString:(NSString*)string
                       language:(NSString*)language
         inSpellDocumentWithTag:(NSInteger)tag;
@end
