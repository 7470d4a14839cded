// Private to the component layer: builds a form from its window description (JSON).
//
// { "class": "TForm1", "name": "Form1", "properties": { ... },
//   "components": [ { "class": "TLabel", "name": "Label4", "properties": { ... }, "events": { "OnClick": "Handler" } } ] }
//
// Components are created in the order given; a picture names a JPEG file beside the description.
// The reader knows no kind of component: it looks each class up by name among the tables the
// classes publish (Published.h), and sets each property through its class's table.
#pragma once

#include <string>
#include <vector>

class TForm;
struct TFont;
class TMemberTable;

// Throws Exception naming the description and what is wrong: an unknown class, property,
// value, component or handler, a member the description lacks, or a broken picture.
void LoadFormDescription(TForm *form, TMemberTable &members, const std::string &path);

// Every font the description names (the form's, then its components' in order), each once, read
// as loading the form reads them: for doing their first-time work before any form loads.
std::vector<TFont> DescriptionFonts(const std::string &path);
