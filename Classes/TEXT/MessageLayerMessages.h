/*
 * Report texts for the message layer tags, as byte-string macros that the tag handlers join to
 * their printf-style Report formats as adjacent string literals. A message split into _1 and _2
 * halves goes on either side of a %s that receives the current layer's name. The other messages
 * end their format and take no argument of their own.
 */
#pragma once

// Reports of the message layer tags, Shift_JIS bytes as scripts expect them.

// "メッセージレイヤが %s に変更されました。" (the message layer was changed to %s)
#define VORDANE_MSG_LAYER_CHANGED_1                                                                          \
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x83\x8c\x83\x43\x83\x84\x82\xaa\x20"
// Second half of the layer-changed report, placed after the %s that receives the name of the layer
// now current; both halves are used only by Changed in the tag handlers.
#define VORDANE_MSG_LAYER_CHANGED_2                                                                          \
    "\x20\x82\xc9\x95\xcf\x8d\x58\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42"
// "対になるchgmsgタグが見つかりません。現在のメッセージレイヤは %s です。"
#define VORDANE_MSG_NO_CHGMSG_1                                                                              \
    "\x91\xce\x82\xc9\x82\xc8\x82\xe9\x63\x68\x67\x6d\x73\x67\x83\x5e\x83\x4f\x82\xaa\x8c\xa9\x82\xc2\x82"   \
    "\xa9"                                                                                                   \
    "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\x8c\xbb\x8d\xdd\x82\xcc\x83\x81\x83\x62\x83\x5a\x81\x5b\x83"   \
    "\x57"                                                                                                   \
    "\x83\x8c\x83\x43\x83\x84\x82\xcd\x20"
// Ends the /chgmsg report, issued when no saved layer name remains, after the current layer's
// name.
#define VORDANE_MSG_NO_CHGMSG_2 "\x20\x82\xc5\x82\xb7\x81\x42"
// "対になるfontタグが見つかりません。"
#define VORDANE_MSG_NO_FONT                                                                                  \
    "\x91\xce\x82\xc9\x82\xc8\x82\xe9\x66\x6f\x6e\x74\x83\x5e\x83\x4f\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82"   \
    "\xe8"                                                                                                   \
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42"
// "rubyタグは二重にできません。"
#define VORDANE_MSG_RUBY_NESTED                                                                              \
    "\x72\x75\x62\x79\x83\x5e\x83\x4f\x82\xcd\x93\xf1\x8f\x64\x82\xc9\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82"   \
    "\xf1"                                                                                                   \
    "\x81\x42"
// "対になるrubyタグが見つかりません。"
#define VORDANE_MSG_NO_RUBY                                                                                  \
    "\x91\xce\x82\xc9\x82\xc8\x82\xe9\x72\x75\x62\x79\x83\x5e\x83\x4f\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82"   \
    "\xe8"                                                                                                   \
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42"
