#pragma once

#include <QString>

// Qt lays out Japanese as most programs do, free to break a line between any
// two kana or kanji, and after the hyphen of "xdg-open": a short message wraps
// as 開発 / チーム. The texts of the message boxes and the About box go through
// this first.

// The word joiner (U+2060): invisible, and no line breaks beside it.
inline constexpr char16_t WordJoiner = u'\u2060';

// text with a word joiner wherever a line would otherwise break inside a word.
// Japanese words are taken as phrases are: kanji, katakana and Latin letters
// run on into the kana that follow them, and a line may break where a run of
// hiragana ends (文章の / 控えを / 書き込めません) as well as at spaces and
// punctuation; a single kana between kanji that is not a particle belongs to
// the word (書き込む). A hyphen between letters is held to both.
QString WithWordJoiners(const QString &text);
