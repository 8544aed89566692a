#pragma once

#include "platform/engine/scene/Behaviour.h"

#include <pugixml.hpp>

#include <string>

namespace OrvModel {

// Authoring aid for translators, attached to a scene object in the editor: rewrites the built-in
// XML string tables and saves the result to `path` (replaced in one step, so a failed save
// leaves the previous file intact). On start it runs ReadText; it does nothing per frame.
class LanguageTool : public Engine::Behaviour {
 public:
  void Start() override;

  // Trims the surrounding white space of every text of the "Korean" table and saves it.
  void ReadText();
  // Copies into each "string" of the file_2 table the text of the first file_1 "string" with
  // the same "name"; entries without a partner keep their text. Saves the file_2 table.
  void SetLanguage();
  // Fills the "Chinese" table from the built-in text "text", one line per "string" in document
  // order; an empty line keeps the entry's text. Throws ArgumentException, saving nothing, when
  // the text has fewer lines than the table has entries.
  void TxtAddXml();

  // Full path of the XML file the operations write (a path on the author's machine).
  std::string path;
  // The table SetLanguage copies from.
  std::string file_1 = "Chinese";
  // The table SetLanguage copies into and saves.
  std::string file_2 = "Japan";

 private:
  void Save(const pugi::xml_document& document) const;
};

}  // namespace OrvModel
