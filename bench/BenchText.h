#pragma once

#include <QString>
#include <QStringList>

#include <random>

namespace Bench {

// Japanese prose made of a fixed vocabulary, the same on every run: sentences
// ending in "。", one to three to a line, lines ending in CR LF (as Save writes
// them, so a saved file comes back byte for byte). Every character has exactly
// one CP932 code, so the text also survives a round trip through windows-31j.
// Grows until its UTF-8 form holds at least utf8Bytes bytes.
inline QString japaneseText(qint64 utf8Bytes)
{
    static const QStringList subjects = {
        QStringLiteral("今日"), QStringLiteral("昨日の夜"), QStringLiteral("友人"), QStringLiteral("先生"),
        QStringLiteral("私たち"), QStringLiteral("家族"), QStringLiteral("猫"), QStringLiteral("小さな犬"),
        QStringLiteral("新しいエディタ"), QStringLiteral("駅前の図書館"), QStringLiteral("会議の資料"),
        QStringLiteral("週末の旅行"), QStringLiteral("春の雨"), QStringLiteral("古い鍵盤"),
        QStringLiteral("第3章の原稿"), QStringLiteral("2024年の予定"), QStringLiteral("キーボード"),
    };
    static const QStringList particles = {
        QStringLiteral("は"), QStringLiteral("が"), QStringLiteral("も"), QStringLiteral("と一緒に"),
    };
    static const QStringList objects = {
        QStringLiteral("静かな海"), QStringLiteral("遠くの山"), QStringLiteral("手紙"), QStringLiteral("写真"),
        QStringLiteral("音楽"), QStringLiteral("温かいお茶"), QStringLiteral("珈琲"), QStringLiteral("ケーキ"),
        QStringLiteral("テキストファイル"), QStringLiteral("明るい窓"), QStringLiteral("机の上のノート"),
        QStringLiteral("「文字」"), QStringLiteral("地図（新版）"), QStringLiteral("15日の新聞"),
        QStringLiteral("ABCの辞書"), QStringLiteral("桜の花"), QStringLiteral("冬の雪"),
    };
    static const QStringList objectParticles = {
        QStringLiteral("を"), QStringLiteral("に"), QStringLiteral("で"), QStringLiteral("から"), QStringLiteral("まで"),
    };
    static const QStringList verbs = {
        QStringLiteral("書きました"), QStringLiteral("読みました"), QStringLiteral("見ています"),
        QStringLiteral("ゆっくり歩きました"), QStringLiteral("少し考えました"), QStringLiteral("作ります"),
        QStringLiteral("毎日使っています"), QStringLiteral("とても待っていました"), QStringLiteral("保存します"),
        QStringLiteral("届きました"), QStringLiteral("話しました"), QStringLiteral("時々聞きます"),
    };
    static const QStringList openers = {
        QString(), QString(), QString(), QStringLiteral("そして、"), QStringLiteral("しかし、"),
        QStringLiteral("それから、"), QStringLiteral("10時に"),
    };

    std::mt19937 random(20240611); // its sequence is fixed by the standard
    const auto pick = [&random](const QStringList &words) -> const QString & {
        return words[qsizetype(random() % quint32(words.size()))];
    };

    QString text;
    text.reserve(qsizetype(utf8Bytes / 3 + 1024));
    qint64 bytes = 0;
    QString line;
    while (bytes < utf8Bytes) {
        line.clear();
        if (random() % 25 != 0) { // now and then a blank line
            const int sentences = 1 + int(random() % 3);
            for (int s = 0; s < sentences; ++s) {
                line += pick(openers);
                line += pick(subjects);
                line += pick(particles);
                const int objectCount = 1 + int(random() % 2);
                for (int o = 0; o < objectCount; ++o) {
                    line += pick(objects);
                    line += pick(objectParticles);
                }
                line += pick(verbs);
                line += QStringLiteral("。");
            }
        }
        line += QStringLiteral("\r\n");
        text += line;
        bytes += line.toUtf8().size();
    }
    return text;
}

} // namespace Bench
