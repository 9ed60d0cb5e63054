#pragma once

// Deletes every regular, non-hidden file directly in the speech cache dir,
// oldest first, and returns how many it found, deleted or not (a file another
// process still holds may stay). A missing cache dir gives 0.
// The cloud tools this program started are ended first, and a recording still
// being made is marked as outdated (SpeechCache::cleanings), so no recording
// in the voice or speed of before lands in the cleaned cache.
int CleanCacheFiles();
