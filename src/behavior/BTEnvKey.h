/*
 * Fixed key texts for the string-keyed map in BTEnv, so that code storing a value and code reading
 * it back name the same entry. The constants serve single lookups, while All serves code that
 * walks or checks the whole set. The two are separate literals, so a change to one has to be made
 * in the other as well.
 */
#pragma once

#include <array>
#include <string_view>

namespace OrvModel {

// Keys of BTEnv, each equal to its own name. The run itself uses NodePath (the ids of the nodes
// visited) and BTSource (where the run came from, named in the failure line).
struct BTEnvKey {
  // An ordinary, non-empty text: a value stored under it makes an entry like any other key.
  static constexpr const char* None = "None";
  static constexpr const char* Owner = "Owner";
  static constexpr const char* Buff = "Buff";
  static constexpr const char* Spell = "Spell";
  static constexpr const char* Unit = "Unit";
  static constexpr const char* BuffId = "BuffId";
  // Lookups match the whole text, so a value stored under Skill is not found through SkillConfig
  // or the other keys that begin with it.
  static constexpr const char* Skill = "Skill";
  static constexpr const char* SkillConfig = "SkillConfig";
  static constexpr const char* SkillTime = "SkillTime";
  static constexpr const char* SkillVector2 = "SkillVector2";
  static constexpr const char* SkillAction = "SkillAction";
  static constexpr const char* SkillEffect = "SkillEffect";
  static constexpr const char* TargetID = "TargetID";
  static constexpr const char* DelayRunID = "DelayRunID";
  static constexpr const char* Attacker = "Attacker";
  static constexpr const char* Tree = "Tree";
  static constexpr const char* IsTimeMaxEffect = "IsTimeMaxEffect";
  static constexpr const char* UnitID = "UnitID";
  static constexpr const char* IsEnemy = "IsEnemy";
  static constexpr const char* IsAlly = "IsAlly";
  static constexpr const char* UnitOldActorID = "UnitOldActorID";
  static constexpr const char* SkillEnum = "SkillEnum";
  static constexpr const char* UnusualBreak = "UnusualBreak";
  static constexpr const char* BundleNameListKey = "BundleNameListKey";
  static constexpr const char* NodePath = "NodePath";
  static constexpr const char* Self = "Self";
  static constexpr const char* FlagID = "FlagID";
  static constexpr const char* UnitPos = "UnitPos";
  static constexpr const char* MousePos = "MousePos";
  static constexpr const char* MouseClickType = "MouseClickType";
  static constexpr const char* SwitchCase = "SwitchCase";
  static constexpr const char* ActorID = "ActorID";
  static constexpr const char* DamagePercentage = "DamagePercentage";
  // Ends in Id where UnitID and TargetID end in ID. The map compares case-sensitively, so the
  // wrong form counts as absent: Get returns an empty value and operator[] throws.
  static constexpr const char* HittedUnitId = "HittedUnitId";
  static constexpr const char* PlayerName = "PlayerName";
  static constexpr const char* UnitName = "UnitName";
  static constexpr const char* UnitRotation = "UnitRotation";
  static constexpr const char* BTSource = "BTSource";
  static constexpr const char* BuffSourceId = "BuffSourceId";
  static constexpr const char* MyUnit = "MyUnit";
  static constexpr const char* KillReport = "KillReport";
  static constexpr const char* KillRadioSound = "KillRadioSound";
  // Spelled with a capital K in both the constant and the text; the entry is not found under
  // "SkillSoundType".
  static constexpr const char* SKillSoundType = "SKillSoundType";
  static constexpr const char* BuffEffectType = "BuffEffectType";
  static constexpr const char* CombatType = "CombatType";
  static constexpr const char* CombatValue = "CombatValue";
  static constexpr const char* GameOverType = "GameOverType";
  // A key added after this one also needs its text at the end of All and the size there raised
  // from 48. An extra text without the new size does not compile; a new size without the text
  // leaves an empty last entry.
  static constexpr const char* Numeric = "Numeric";

  // Every key, in declaration order.
  static constexpr std::array<std::string_view, 48> All{
      "None", "Owner", "Buff", "Spell", "Unit", "BuffId",
      "Skill", "SkillConfig", "SkillTime", "SkillVector2", "SkillAction", "SkillEffect",
      "TargetID", "DelayRunID", "Attacker", "Tree", "IsTimeMaxEffect", "UnitID",
      "IsEnemy", "IsAlly", "UnitOldActorID", "SkillEnum", "UnusualBreak", "BundleNameListKey",
      "NodePath", "Self", "FlagID", "UnitPos", "MousePos", "MouseClickType",
      "SwitchCase", "ActorID", "DamagePercentage", "HittedUnitId", "PlayerName", "UnitName",
      "UnitRotation", "BTSource", "BuffSourceId", "MyUnit", "KillReport", "KillRadioSound",
      "SKillSoundType", "BuffEffectType", "CombatType", "CombatValue", "GameOverType", "Numeric",
  };
};

}  // namespace OrvModel
