/*
 * Median filter menu handler: it only shows the unfinished notice.
 */
#include "operations/median_filter_command.h"

#include "operations/unfinished_notice.h"

namespace operations {

void mniMediumFltClick(DocumentWindow& window)
{
    ShowUnfinishedNotice(window);
}

}  // namespace operations
