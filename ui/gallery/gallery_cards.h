#pragma once

namespace corvane {

class GallerySession;

// Cards for the gallery's card screens, in the session's first vault: a card with a picture and
// a PDF in two revisions, one without text, one of three lines, and one whose attachments cannot
// be shown (a picture that does not decode, an id without metadata). False when one could not be
// saved.
bool addGalleryCards(GallerySession& session);

} // namespace corvane
