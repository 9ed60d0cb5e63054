#pragma once

#include "speech/reading/ReadingToken.h"

// The tone changes of spoken Mandarin, applied to decided readings:
// - 一 is yi4 before tones 1-3, yi2 before tone 4, yi5 between a repeated verb
//   (看一看), and stays yi1 as a number, an ordinal, in dates and at the end;
// - 不 is bu2 before tone 4 and bu5 between a repeated word (是不是);
// - a third tone before another third tone becomes a second tone (你好 ni2 hao3,
//   展览馆 zhan2 lan2 guan3), within a stretch not broken by punctuation.
class ToneSandhi
{
public:
    static void apply(ReadingTokens &tokens);
};
