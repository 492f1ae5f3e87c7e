-- The sample's game-server session: connect, log in, enter the game, send a few requests and
-- print the replies. The port comes from KELMORA_GAME_PORT (scripts/demo.sh starts a development
-- server and sets it); without it the sample stays offline.
SampleNet = { requests_left = 3 }

local LOGIN, RECONNECT_LOGIN, HELLO = 1001, 1004, 2001

local function connect(login_message)
  local net = Kelmora.GameFacade.Instance.NetManager
  net.BeforeConnecting = false
  net:ResetHeartBeat()
  net:ConnectSocket(net.IP, SampleNet.port, function()
    print("net: connected to " .. net.IP .. ":" .. SampleNet.port .. ", logging in")
    net:SendRequest(1, login_message, '{"token":"sample-dev-token"}')
  end)
end

local function on_received(_, msg, module, body, code)
  local net = Kelmora.GameFacade.Instance.NetManager
  if msg == LOGIN then
    print("net: logged in (code " .. tostring(code) .. "), entering the game")
    net:FinishConnect()
    for i = 1, SampleNet.requests_left do
      net:SendRequest(2, HELLO, string.format('{"hello":%d}', i))
    end
  elseif msg == RECONNECT_LOGIN then
    print("net: logged in again, resending what was outstanding")
    net:FinishReconnect()
  else
    print(string.format("net: reply %d/%d code %d: %s", module, msg, code, body))
  end
end

function SampleNet.Start()
  SampleNet.port = tonumber(os.getenv("KELMORA_GAME_PORT") or "")
  if not SampleNet.port then
    print("net: no KELMORA_GAME_PORT, staying offline")
    return
  end
  LuaEventManager.AddListener("CLIENT_NET_RECEIVED", on_received)
  LuaEventManager.AddListener("ACCOUNT_RECONNECT", function() connect(RECONNECT_LOGIN) end)
  LuaEventManager.AddListener("ACCOUNT_RECONNECT_FAILED", function()
    print("net: reconnecting failed, trying again")
    Kelmora.GameFacade.Instance.NetManager:RetryReconnect()
  end)
  connect(LOGIN)
end
