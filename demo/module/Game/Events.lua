-- Registers every type of the module marked with --@Event("id") as a handler of that event:
-- the type's Run(args) receives the event's arguments.
local Events = {}

function Events.RegisterAll()
  for _, type in ipairs(Game.Hotfix:GetHotfixTypes()) do
    for _, attribute in ipairs(type.Attributes) do
      if attribute.Kind == "EventAttribute" then
        local handler = type.Table
        Game.EventSystem:RegisterEvent(attribute.Type, EventProxy.new(function(args) handler.Run(args) end))
      end
    end
  end
end

return Events
