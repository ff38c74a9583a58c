// The commands the scene manager takes: each "Shapes" entry with the type code it creates and
// how (directly, from a template file, or by a recipe of its own), and the template question.
#pragma once
#include <QString>
#include <vector>

#include "blobtreeobjects/TemplateRecords.h"

namespace dravvel {

enum class ShapeRecipe {
    Plain,          // CreateNode with the code
    Template,       // a template file first (sweep template or revolution profile)
    CurveTemplate,  // a template file, bounds [-0.2, 0.2] in both axes
    WarpPoints,     // the 27 warp points (0.5 i, 0.5 j, 0.5 k), each mapped to itself
    ReadyMade,      // the library's ready-made models (enabled only when it has them)
    Developer,      // a developer entry with its own recipe
};

struct ShapeCommand {
    unsigned id;
    int code;  // the type code created (-1: several or decided by the recipe)
    ShapeRecipe recipe;
};

// Every "Shapes" entry, in menu order.
const std::vector<ShapeCommand>& ShapeCommands();
const ShapeCommand* FindShapeCommand(unsigned id);

// The template question's filter, default extension and initial name.
extern const char* const kTemplateFilter;

enum class TemplateAnswer { Loaded, Cancelled, Failed };
// Asks for a 2D template file and loads it: ".poly2d" files (any case) as polygon fields,
// anything else as a discrete field with bounds [-1, 1]. A failure shows "Error loading poly
// file" or "Error loading file!" (titled "Error!") and gives Failed.
TemplateAnswer AskTemplate(vrkui_bt::TemplatePtr& loaded);
// The same for a known path (no question).
TemplateAnswer LoadTemplate(const QString& path, vrkui_bt::TemplatePtr& loaded);

}  // namespace dravvel
