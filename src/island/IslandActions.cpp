/*
 * Unpacks the values QML hands over and passes them to CardActions.
 */
#include "island/IslandActions.h"

#include "meeting/CardActions.h"

namespace velmo {

// QVariant::value gives a default-constructed Card when the variant cannot supply one, so a wrong
// argument raises no error here.
void IslandActions::open(const QVariant& card) const { CardActions::open(card.value<Card>(), ACardPlace::island); }
void IslandActions::openInEditor(const QVariant& card) const { CardActions::openInEditor(card.value<Card>()); }
void IslandActions::copyPath(const QVariant& card) const { CardActions::copyPath(card.value<Card>()); }
void IslandActions::copyForSlack(const QVariant& block) const {
    CardActions::copyForSlack(block.value<MeetingBlock>());
}

}  // namespace velmo
