--@Message(20001)
--@MessageHandler
-- The shop: builds the module's own messages (Shop.proto) and handles their replies.
local Shop = { Opcode = 20001 }

function Shop.Order(itemId, count)
  local order = Message.New("OrvHotfix.C2M_Buy")
  order.ItemId = itemId
  order.Count = count
  return order
end

-- Sends an order on a session; replies come back through the session's MessageCallback.
function Shop.Send(session, itemId, count)
  session:Send(0, Shop.Opcode, Shop.Order(itemId, count))
end

function Shop.Handle(packet)
  local reply = ProtobufHelper.FromBytes("OrvHotfix.C2M_Buy", packet.Body)
  Log.Info("demo module: bought " .. reply.Count .. " of item " .. reply.ItemId)
  return reply
end

return Shop
