-- Runs a plan of session steps in Ardour's Lua session tool (ardour7-lua),
-- one step a line, and ends the process: 0 when every step worked.
--
--   engine RATE BLOCK        start the Dummy backend (no sound card) on silence
--   create DIR NAME          new session in DIR at the engine's rate
--   load DIR NAME            open a saved session
--   track                    add the stereo track "Tone"
--   insert TYPE ID           put a plug-in (LV2 URI or VST3 name) first on "Tone"
--   set VALUE LABEL          set the plug-in control shown as LABEL
--   preset LABEL             load the plug-in's preset of that name
--   disable / enable         switch the plug-in off and on as Ardour's mixer does
--   report FILE              write latencies and every control's value to FILE
--   export DIR               freewheel-export the master over the session range
--   save / close
--
-- What this relies on in Ardour 7's Lua API (found by trying it, the bindings
-- have few docs):
-- * Classes and their methods can be listed with pairs() over
--   debug.getmetatable(object), following the "__parent" field upwards.
-- * create_session() and load_session() hand back a plain Session (test it
--   against nil); shared objects such as routes and processors have isnil().
--   The engine keeps running process cycles between script statements;
--   ARDOUR.LuaAPI.wait_for_process_callback() waits for the next ones.
-- * ARDOUR.LuaAPI.new_plugin finds LV2 plug-ins on LV2_PATH, but VST3 ones only
--   in Ardour's scan cache: the session tool never scans by itself, so the
--   driver runs ardour-vst3-scanner first (VST3_PATH names the folder).
-- * A plug-in's parameters are its insert's automation controls, listed by
--   Automatable:all_automatable_params(). An LV2's control ports come in plain
--   units (its patch:writable properties would come as "property-<uri>"
--   controls that Ardour 7.3 never updates from the plug-in); a VST3's come in
--   normalised units (0..1). desc().label is the name Ardour shows for either.
-- * Session:simple_export() exports the master through an export preset,
--   found by UUID in the user's or the system's export folder.
-- * PluginInsert:signal_latency() is what the plug-in reports; the track's
--   signal_latency() is what Ardour compensates for the track.
-- * A VST3's programs and an LV2's presets are both Ardour presets:
--   Plugin:preset_by_label() and Plugin:load_preset().
-- * PluginInsert:enable(false), the mixer's way of switching a plug-in off,
--   uses the plug-in's own bypass where it has one (a VST3's bypass
--   parameter, an LV2's lv2:enabled port) and keeps it running;
--   Processor:deactivate() instead stops it and passes the signal by.

local session = nil
local sample_rate = nil
local track_name = "Tone"

local function check(ok, what)
	if not ok then error(what, 0) end
end

local function track()
	local route = session:route_by_name(track_name)
	check(not route:isnil(), "no track " .. track_name)
	return route
end

local function plugin_insert()
	local proc = track():nth_plugin(0)
	check(not proc:isnil(), "no plug-in on " .. track_name)
	return proc
end

-- The plug-in's own controls (not Ardour's hidden ones such as "Enabled"),
-- by the label Ardour shows.
local function plugin_controls()
	local proc = plugin_insert()
	local automatable = proc:to_automatable()
	local controls = {}
	for parameter in automatable:all_automatable_params():iter() do
		local control = automatable:automation_control(parameter, false)
		if not control:isnil() and control:name() ~= "hidden" then
			controls[control:desc().label] = control
		end
	end
	return controls
end

local steps = {}

function steps.engine(rate, block)
	sample_rate = tonumber(rate)
	local backend = AudioEngine:set_backend("None (Dummy)", "", "")
	check(backend ~= nil, "no Dummy backend")
	backend:set_device_name("Silence")
	backend:set_sample_rate(sample_rate)
	backend:set_buffer_size(tonumber(block))
	check(AudioEngine:start(false) == 0, "the engine did not start")
end

function steps.create(dir, name)
	session = create_session(dir, name, sample_rate)
	check(session ~= nil, "could not create " .. dir)
	check(session:nominal_sample_rate() == sample_rate, "session rate " .. session:nominal_sample_rate())
end

function steps.load(dir, name)
	session = load_session(dir, name)
	check(session ~= nil, "could not load " .. dir)
end

function steps.track()
	local tracks = session:new_audio_track(2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false)
	check(tracks:size() == 1, "no track added")
end

function steps.insert(kind, id)
	local proc = ARDOUR.LuaAPI.new_plugin(session, id, ARDOUR.PluginType[kind], "")
	check(not proc:isnil(), "Ardour has no " .. kind .. " plug-in " .. id)
	check(track():add_processor_by_index(proc, 0, nil, true) == 0, "could not add the plug-in")
end

function steps.set(value, label)
	local control = plugin_controls()[label]
	check(control, "no control " .. label)
	control:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
end

-- Lets the engine run a few cycles, as it does between a user's actions:
-- a control's new value reaches the plug-in, and what the plug-in sends back
-- reaches the controls, in the process callback. (A VST3 takes a value set
-- while the transport was rolling, here by an export, only in its next
-- process call; a state saved before that still holds the old value.)
local function settle()
	for _ = 1, 4 do ARDOUR.LuaAPI.wait_for_process_callback(1, 1000) end
end

function steps.preset(label)
	local plugin = plugin_insert():to_insert():plugin(0)
	local preset = plugin:preset_by_label(label)
	check(preset and preset.valid, "Ardour lists no preset " .. label)
	check(plugin:load_preset(preset), "could not load the preset " .. label)
end

function steps.disable()
	plugin_insert():to_insert():enable(false)
end

function steps.enable()
	plugin_insert():to_insert():enable(true)
end

function steps.report(file)
	settle()
	local out = io.open(file, "w")
	out:write("plugin-latency=" .. plugin_insert():to_insert():signal_latency() .. "\n")
	out:write("track-latency=" .. track():signal_latency() .. "\n")
	for label, control in pairs(plugin_controls()) do
		out:write(string.format("param %s=%.9g\n", label, control:get_value()))
	end
	out:close()
end

function steps.export(dir)
	local export = session:simple_export()
	check(export:set_preset("7b0d8a5e-3c1f-4f0e-9b8e-0a11ce5e0001"), "no export preset")
	export:set_folder(dir)
	export:set_name("master")
	check(export:check_outputs(), "the master has no outputs to export")
	check(export:run_export(), "the export failed")
end

function steps.save()
	settle()
	check(session:save_state("", false, false, false, false, false) == 0, "could not save")
end

function steps.close()
	close_session()
	session = nil
end

local function run(plan)
	for line in io.lines(plan) do
		local words = {}
		for word in line:gmatch("%S+") do words[#words + 1] = word end
		if #words > 0 then
			local name = table.remove(words, 1)
			local step = steps[name]
			check(step, "unknown step " .. name)
			-- The last argument may hold spaces (a control's label).
			local fixed = ({ set = 1, insert = 1, preset = 0 })[name]
			if fixed and #words > fixed + 1 then
				local rest = table.concat(words, " ", fixed + 1)
				words = { table.unpack(words, 1, fixed) }
				words[fixed + 1] = rest
			end
			print("step: " .. line)
			step(table.unpack(words))
		end
	end
end

local ok, message = pcall(run, arg[1])
if not ok then
	print("FAIL: " .. tostring(message))
	if session then close_session() end
	os.exit(1)
end
quit()
