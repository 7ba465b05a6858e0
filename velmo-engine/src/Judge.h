#pragma once

#include <string>

namespace velmo::engine {

// The judgement of one utterance's text.
struct Judgement {
    double pLookup = 0; // how likely the utterance asks something the sources could answer
    double pEnd = 0;    // how likely it closes the meeting
};

// Heuristic judge for Korean and English speech (see README, "Question and ending
// judgement"): question marks, interrogative words, question endings, request forms
// and closing phrases add evidence; backchannel words and very short texts remove it.
Judgement judge(const std::string& text);

} // namespace velmo::engine
