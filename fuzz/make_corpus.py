#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ (run from anywhere; rewrites the seeds it names
and leaves other files alone). Each seed is one case worth starting from: the ordinary forms a
client sends or a file holds, and the malformed ones the readers must refuse."""

import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


# HTTP/1.1 requests, each as one connection's bytes.
H = "Host: 127.0.0.1:28965\r\n"
rpc = '{"id":"1","method":"host.ping"}'
http1 = {
    "get": "GET /api/health HTTP/1.1\r\n" + H + "\r\n",
    "get_echo_query": "GET /echo?x=1&y=%20 HTTP/1.1\r\n" + H + "Accept: */*\r\n\r\n",
    "post_json": "POST /api/rpc HTTP/1.1\r\n" + H + "Content-Type: application/json\r\n"
    f"Content-Length: {len(rpc)}\r\n\r\n" + rpc,
    "post_text_plain_foreign_origin": "POST /api/rpc HTTP/1.1\r\n" + H +
    "Origin: http://evil.example\r\nContent-Type: text/plain\r\n"
    f"Content-Length: {len(rpc)}\r\n\r\n" + rpc,
    "post_form_null_origin": "POST /api/rpc HTTP/1.1\r\n" + H + "Origin: null\r\n"
    "Sec-Fetch-Site: cross-site\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    "Content-Length: 7\r\n\r\na=1&b=2",
    "post_multipart": "POST /api/rpc HTTP/1.1\r\n" + H +
    "Content-Type: multipart/form-data; boundary=XX\r\nContent-Length: 58\r\n\r\n"
    "--XX\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XX--",
    "foreign_host": "GET /api/health HTTP/1.1\r\nHost: evil.example:28965\r\n\r\n",
    "no_host_http10": "GET /api/health HTTP/1.0\r\n\r\n",
    "chunked_with_trailer": "POST /echo HTTP/1.1\r\n" + H + "Transfer-Encoding: chunked\r\n\r\n"
    "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
    "chunked_bad_size": "POST /echo HTTP/1.1\r\n" + H + "Transfer-Encoding: chunked\r\n\r\n"
    "zz\r\nhello\r\n0\r\n\r\n",
    "chunked_size_overflow": "POST /echo HTTP/1.1\r\n" + H + "Transfer-Encoding: chunked\r\n\r\n"
    "ffffffffffffffffff\r\nhello\r\n0\r\n\r\n",
    "chunked_long_trailer": "POST /echo HTTP/1.1\r\n" + H + "Transfer-Encoding: chunked\r\n\r\n"
    "1\r\na\r\n0\r\n" + "".join(f"X-T{i}: {'v' * 40}\r\n" for i in range(6)) + "\r\n",
    "length_and_chunked": "POST /echo HTTP/1.1\r\n" + H + "Content-Length: 3\r\n"
    "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
    "two_lengths": "POST /echo HTTP/1.1\r\n" + H + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
    "negative_length": "POST /echo HTTP/1.1\r\n" + H + "Content-Length: -1\r\n\r\n",
    "declared_large_body_short": "POST /api/rpc HTTP/1.1\r\n" + H + "Content-Length: 2097152\r\n\r\n{\"id\"",
    "length_overflow": "POST /echo HTTP/1.1\r\n" + H + "Content-Length: 99999999999999999999999\r\n\r\n",
    "pipelined_keep_alive": ("GET /echo/1 HTTP/1.1\r\n" + H + "\r\n") * 2 +
    "POST /echo HTTP/1.1\r\n" + H + "Content-Length: 2\r\nConnection: close\r\n\r\nok"
    "GET /after-close HTTP/1.1\r\n\r\n",
    "head": "HEAD /echo HTTP/1.1\r\n" + H + "\r\n",
    "options_preflight": "OPTIONS /api/rpc HTTP/1.1\r\n" + H + "Origin: http://127.0.0.1:28965\r\n"
    "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: content-type\r\n\r\n",
    "options_asterisk": "OPTIONS * HTTP/1.1\r\n" + H + "\r\n",
    "absolute_target": "GET http://evil.example/api/health HTTP/1.1\r\n" + H + "\r\n",
    "obs_fold": "GET /echo HTTP/1.1\r\n" + H + "X-Folded: one\r\n two\r\n\r\n",
    "header_without_colon": "GET /echo HTTP/1.1\r\n" + H + "NoColonHere\r\n\r\n",
    "bare_lf": "GET /echo HTTP/1.1\n" + H.replace("\r\n", "\n") + "\n",
    "nul_in_header": "GET /echo HTTP/1.1\r\n" + H + "X-Nul: a\x00b\r\n\r\n",
    "expect_continue": "POST /echo HTTP/1.1\r\n" + H + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
    "upgrade_h2c": "GET /echo HTTP/1.1\r\n" + H + "Connection: Upgrade, HTTP2-Settings\r\n"
    "Upgrade: h2c\r\nHTTP2-Settings: AAMAAABkAARAAAAAAAIAAAAA\r\n\r\n",
    "stream": "GET /stream HTTP/1.1\r\n" + H + "Accept: text/event-stream\r\n\r\n",
    "events": "GET /api/events HTTP/1.1\r\n" + H + "Accept: text/event-stream\r\n\r\n",
    "half_preface": "PRI * HTTP/2.0\r\n\r\nXX\r\n\r\n",
    "unknown_version": "GET / HTTP/9.9\r\n" + H + "\r\n",
    "method_only": "BREW",
    "empty": "",
}
for name, data in http1.items():
    write("http1_request", name, data)


# HTTP/2 frames after the preface (the target adds the preface).
def frame(kind, flags, stream, payload=b""):
    return struct.pack(">I", len(payload))[1:] + bytes([kind, flags]) + struct.pack(">I", stream) + payload


def lit(name, value):
    name, value = name.encode(), value.encode()
    return b"\x00" + bytes([len(name)]) + name + bytes([len(value)]) + value


DATA, HEADERS, PRIORITY, RST, SETTINGS, PUSH, PING, GOAWAY, WINDOW, CONT = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9
END_STREAM, ACK, END_HEADERS, PADDED, PRIO = 1, 1, 4, 8, 0x20
settings = frame(SETTINGS, 0, 0)
get = b"\x82\x86" + lit(":path", "/echo") + lit(":authority", "127.0.0.1:28965")
post = b"\x83\x86" + lit(":path", "/api/rpc") + lit(":authority", "localhost:28965") + lit("content-type", "application/json")
body = rpc.encode()
http2 = {
    "get": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, get),
    "post_with_body": settings + frame(HEADERS, END_HEADERS, 1, post + lit("content-length", str(len(body))))
    + frame(DATA, END_STREAM, 1, body),
    "post_text_plain_foreign_origin": settings + frame(HEADERS, END_HEADERS, 1, b"\x83\x86" + lit(":path", "/api/rpc")
        + lit(":authority", "evil.example:28965") + lit("origin", "http://evil.example") + lit("content-type", "text/plain"))
    + frame(DATA, END_STREAM, 1, body),
    "host_header_and_authority": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, get + lit("host", "evil.example")),
    "no_authority": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, b"\x82\x86" + lit(":path", "/echo")),
    "continuation": settings + frame(HEADERS, END_STREAM, 1, b"\x82\x86") + frame(CONT, 0, 1, lit(":path", "/echo"))
    + frame(CONT, END_HEADERS, 1, lit(":authority", "localhost:1")),
    "continuation_wrong_stream": settings + frame(HEADERS, END_STREAM, 1, b"\x82\x86") + frame(CONT, END_HEADERS, 3, lit(":path", "/")),
    "padded": settings + frame(HEADERS, END_HEADERS | PADDED, 1, b"\x03" + post + b"\x00\x00\x00")
    + frame(DATA, END_STREAM | PADDED, 1, b"\x02" + body + b"\x00\x00"),
    "padding_too_long": settings + frame(HEADERS, END_STREAM | END_HEADERS | PADDED, 1, b"\xff" + get),
    "priority_in_headers": settings + frame(HEADERS, END_STREAM | END_HEADERS | PRIO, 1, b"\x00\x00\x00\x00\x10" + get),
    "priority_self_dependency": settings + frame(PRIORITY, 0, 1, b"\x00\x00\x00\x01\x10"),
    "settings_ack_ping_window": settings + frame(SETTINGS, ACK, 0) + frame(PING, 0, 0, b"12345678")
    + frame(WINDOW, 0, 0, struct.pack(">I", 1 << 20)) + frame(HEADERS, END_STREAM | END_HEADERS, 1, get),
    "settings_bad_values": frame(SETTINGS, 0, 0, struct.pack(">HI", 4, 0x80000000) + struct.pack(">HI", 5, 1)
        + struct.pack(">HI", 2, 7)),
    "settings_odd_length": frame(SETTINGS, 0, 0, b"\x00\x01\x00"),
    "window_overflow": settings + frame(WINDOW, 0, 0, struct.pack(">I", 0x7fffffff)) * 2,
    "window_zero_increment": settings + frame(HEADERS, END_HEADERS, 1, post) + frame(WINDOW, 0, 1, b"\x00\x00\x00\x00"),
    "rst_after_headers": settings + frame(HEADERS, END_HEADERS, 1, post) + frame(RST, 0, 1, b"\x00\x00\x00\x08"),
    "stream_then_rst": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, b"\x82\x86" + lit(":path", "/stream")
        + lit(":authority", "localhost:1")) + frame(RST, 0, 1, b"\x00\x00\x00\x08"),
    "three_streams": settings + b"".join(frame(HEADERS, END_STREAM | END_HEADERS, s, get) for s in (1, 3, 5)),
    "even_stream": settings + frame(HEADERS, END_STREAM | END_HEADERS, 2, get),
    "headers_on_stream_zero": settings + frame(HEADERS, END_STREAM | END_HEADERS, 0, get),
    "data_on_idle_stream": settings + frame(DATA, END_STREAM, 7, b"xyz"),
    "data_after_end_stream": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, get) + frame(DATA, 0, 1, b"late"),
    "trailers": settings + frame(HEADERS, END_HEADERS, 1, post) + frame(DATA, 0, 1, body)
    + frame(HEADERS, END_STREAM | END_HEADERS, 1, lit("x-trailer", "t")),
    "content_length_mismatch": settings + frame(HEADERS, END_HEADERS, 1, post + lit("content-length", "2"))
    + frame(DATA, END_STREAM, 1, body),
    "uppercase_header": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, get + lit("X-Upper", "1")),
    "connection_header": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, get + lit("connection", "keep-alive")),
    "hpack_bad_index": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1, b"\xff\xff\xff\xff\x0f"),
    "hpack_indexing_and_table_size": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1,
        b"\x3f\xe1\x1f" + b"\x82\x86\x84" + b"\x41\x0f" + b"127.0.0.1:28965" + b"\x40\x03x-a\x01b")
    + frame(HEADERS, END_STREAM | END_HEADERS, 3, b"\x82\x86\x84\xbf\xbe"),
    "hpack_huffman": settings + frame(HEADERS, END_STREAM | END_HEADERS, 1,
        b"\x82\x86\x84\x41\x8c" + bytes.fromhex("f1e3c2e5f23a6ba0ab90f4ff")),
    "push_promise_from_client": settings + frame(PUSH, END_HEADERS, 1, b"\x00\x00\x00\x02" + get),
    "unknown_frame_type": settings + frame(0xfa, 0xff, 1, b"whatever") + frame(HEADERS, END_STREAM | END_HEADERS, 1, get),
    "oversized_frame_length": settings + b"\xff\xff\xff\x00\x00\x00\x00\x00\x01" + b"x" * 32,
    "goaway": settings + frame(HEADERS, END_HEADERS, 1, post) + frame(GOAWAY, 0, 0, b"\x00\x00\x00\x01\x00\x00\x00\x00"),
    "ping_bad_length": settings + frame(PING, 0, 0, b"123"),
    "no_settings": frame(HEADERS, END_STREAM | END_HEADERS, 1, get),
    "empty": b"",
}
for name, data in http2.items():
    write("http2_frames", name, data)


json_cases = {
    "object": '{"id":"r1","method":"host.ping","params":{"a":[1,2,{"b":null}],"c":true,"d":false}}',
    "array": '[1,-2,3.5,"x",[],{},null]',
    "scalars_with_space": ' \t\r\n"text"\n ',
    "escapes": r'"\" \\ \/ \b \f \n \r \t \u0041 \u00e9 \u3000 \ud83d\ude00"',
    "lone_high_surrogate": r'"\ud800"',
    "lone_low_surrogate": r'"\udc00x"',
    "bad_escape": r'"\x41"',
    "utf8_text": '{"日本":"語","emoji":"😀"}',
    "duplicate_key": '{"a":1,"b":2,"a":{"c":3}}',
    "duplicate_key_nested": '[{"x":{"y":1,"y":[1,{"y":2,"y":3}]}}]',
    "numbers_edges": '[0,-0,-0.0,1e400,-1e400,1e-400,18446744073709551615,18446744073709551616,'
    '-9223372036854775808,-9223372036854775809,0.1,1E+2,1e-2,123456789012345678901234567890]',
    "leading_zero": '[01]',
    "trailing_comma": '[1,2,]',
    "comment": '{"a":1 /* no */}',
    "single_quotes": "{'a':1}",
    "nan": '[NaN,Infinity]',
    "bare_literals": '[true,false,null,tru]',
    "unterminated_string": '"abc',
    "control_char_in_string": '"a\tb"',
    "nul_after": '{}\x00',
    "two_values": '{} {}',
    "deep": '[' * 200 + ']' * 200,
    "deep_unclosed": '{"a":' * 80,
    "empty": '',
    "minus_alone": '-',
    "exponent_without_digits": '1e',
    "fraction_without_digits": '1.',
}
for name, data in json_cases.items():
    write("json_reader", name, data)
json_bytes = {
    "bom": b"\xef\xbb\xbf{}",
    "invalid_utf8": b'"\xff\xfe"',
    "overlong_utf8": b'"\xc0\x80"',
    "encoded_surrogate": b'"\xed\xa0\x80"',
    "above_max_code_point": b'"\xf4\x90\x80\x80"',
    "truncated_utf8": b'"\xe6\x97',
}
for name, data in json_bytes.items():
    write("json_reader", name, data)


rpc_cases = {
    "ping": '{"id":"r1","method":"host.ping"}',
    "ping_array": '["r1","host.ping",null]',
    "ping_array_short": '["r1","host.ping"]',
    "null": 'null',
    "blank_method": '{"id":"r1","method":"  "}',
    "id_not_string": '{"id":1,"method":"host.ping"}',
    "duplicate_id": '{"id":"a","id":"b","method":"host.ping"}',
    "unknown_method": '{"id":"u","method":"no.such.method","params":{}}',
    "trailing_garbage": '{"id":"r1","method":"host.ping"} x',
    "invalid_utf8_in_id": '{"id":"\xff","method":"host.ping"}',
    "catalog": '{"id":"c","method":"settings.catalog.get"}',
    "settings_form_get": '{"id":"f","method":"settings.form.get","params":{"form":"general"}}',
    "settings_form_update": '{"id":"f","method":"settings.form.update","params":{"form":"general","values":{}}}',
    "config_get": '{"id":"g","method":"clip.config.get"}',
    "config_update": '{"id":"g","method":"clip.config.update","params":{"configs":{"maxItems":10}}}',
    "add_text": '{"id":"a","method":"clip.items.addText","params":{"text":"hello stream"}}',
    "favor_add_text": '{"id":"a","method":"favor.addText","params":{"text":"fav"}}',
    "search": '{"id":"s","method":"clip.items.search","params":{"query":"hello","limit":10,"offset":0}}',
    "search_no_params": '{"id":"s","method":"clip.items.search"}',
    "detail": '{"id":"d","method":"clip.items.detail.get","params":{"id":"missing"}}',
    "get_by_ids": '{"id":"d","method":"clip.items.getByIds","params":{"ids":["a","b"]}}',
    "delete": '{"id":"2","method":"clip.items.delete","params":{"id":"missing"}}',
    "patch": '{"id":"3","method":"clip.items.patch","params":{"id":"t1","title":"x","bodyText":"y"}}',
    "pin_toggle": '{"id":"p","method":"clip.items.pin.toggle","params":{"id":"t1"}}',
    "split_lines": '{"id":"l","method":"clip.items.splitLines","params":{"id":"t1"}}',
    "split_files": '{"id":"l","method":"clip.items.splitFiles","params":{"id":"t1"}}',
    "distinct": '{"id":"l","method":"clip.items.distinct","params":{"visibleIds":["a"]}}',
    "files_list": '{"id":"l","method":"clip.items.files.list","params":{"id":"t1"}}',
    "clear_pending": '{"id":"n","method":"clip.items.clear.pending.get"}',
    "clear_cancel": '{"id":"n","method":"clip.items.clear.cancel","params":{"id":"x"}}',
    "fifo_arm": '{"id":"f","method":"clip.fifo.arm","params":{"id":"t1","endId":"t2"}}',
    "fifo_preview": '{"id":"f","method":"clip.fifo.preview","params":{"itemId":"t1","endId":"t2"}}',
    "fifo_status": '{"id":"f","method":"clip.fifo.status"}',
    "filters_get": '{"id":"f","method":"clip.filters.get"}',
    "filter_view": '{"id":"f","method":"clip.filterView.get","params":null}',
    "presets_get": '{"id":"f","method":"clip.processFilterPresets.get","params":null}',
    "presets_save": '{"id":"f","method":"clip.processFilterPresets.save","params":{"presets":[]}}',
    "source_processes": '{"id":"f","method":"clip.sourceProcesses.list","params":null}',
    "web_session_create": '{"id":"w","method":"clip.webSession.create"}',
    "web_session_delete": '{"id":"w","method":"clip.webSession.delete","params":{"sessionId":7}}',
    "window_hide": '{"id":"w","method":"clip.window.hide"}',
    "process_options": '{"id":"p","method":"settings.processOptions.search","params":{"query":"ed"}}',
    "cloud_logs": '{"id":"c","method":"favor.cloudSync.logs.get","params":{}}',
}
for name, data in rpc_cases.items():
    write("rpc_envelope", name, data.encode("latin-1") if "\xff" in data else data)


# Configuration files as the tests' Configs folders hold them: the first byte picks the file
# (the order of kFiles in config_reader_fuzz.cpp), the rest is its content.
config_files = ["ClipConfig.json", "ClipFilterConfig.json", "QuickPasteConfig.json",
                "GlobalHotkeys.json", "GlobalConfig.json", "PanelConfig.json", "UserConfig.json",
                "GlobalMenuConfig.json", "FavorConfig.json", "user_favorMenu.json",
                "FileMenuConfig.json", "TextActionData.json", "stow-lark-ui-preferences.json"]
config_cases = {
    "clip_max_items": ("ClipConfig.json", '{"maxItemSize": 100}'),
    "clip_monitor_key_cases": ("ClipConfig.json", '{"CLIPMONITORON": true, "maxItemSize": 1}'),
    "clip_older_edition": ("ClipConfig.json", '{"MaxItemSize": 5, "TextProcessExpresstion": "x", '
                           '"ClipListCustomChrome": 1, "ClipListCustomHoverActions": " copy, ,paste ,,"}'),
    "clip_window_locations": ("ClipConfig.json", '{"ShowWindowLocation1":"CenterScreen",'
                              '"ShowWindowLocation2":"MouseAround","Custom":[1,2]}'),
    "clip_win_v": ("ClipConfig.json", '{"useWinVShortcut": true}'),
    "clip_bom": ("ClipConfig.json", b'\xef\xbb\xbf{"maxItemSize": 2}'),
    "clip_not_json": ("ClipConfig.json", '{not json'),
    "filter_items": ("ClipFilterConfig.json", '{"FilterItems": [{"Id": "a1", "Type": "all", "ItemType": 1},'
                     ' {"Id": "t1", "Type": "text", "ItemType": 2}], "Extra": 7}'),
    "filter_link_marker": ("ClipFilterConfig.json", '{"filteritems":[{"id":"u","type":"","itemType":128},'
                           '{"id":"t","type":"text"}],"linkcategoryadded":false}'),
    "filter_not_array": ("ClipFilterConfig.json", '{"FilterItems": {}}'),
    "quick_paste_trigger": ("QuickPasteConfig.json", '{"MouseWheelTrigger": "x1", "Shortcut1Action": 2}'),
    "hotkeys": ("GlobalHotkeys.json", '{"HotkeyShowClipboard": "Alt+X"}'),
    "hotkeys_old_name": ("GlobalHotkeys.json", '{"HotkeyClipToggle":null,"HotkeyQuickPaste":null}'),
    "global_theme": ("GlobalConfig.json", '{"UiThemeMode":"Dark","hotkeyquickpaste":"Ctrl+Q"}'),
    "global_language_cases": ("GlobalConfig.json", '{"UiLanguage":"en","UILANGUAGE":"zh"}'),
    "global_array": ("GlobalConfig.json", '["Ctrl+1","Ctrl+2"]'),
    "global_startup": ("GlobalConfig.json", '{"LaunchAtStartup": false, "WindowBackgroundBlend": null}'),
    "panel_style": ("PanelConfig.json", '{"Future": 1, "PanelStyle": 1, "ShowWindowLocation1": 11}'),
    "user": ("UserConfig.json", '{"A": 1, "Keep": true}'),
    "menu": ("GlobalMenuConfig.json", '{"ShowMenuLocation":8,"menufontsize":14,"LegacyOnly":"x"}'),
    "favor_insert_pos": ("FavorConfig.json", '{"DefaultInsertPos": "end", "UserIcon": {}}'),
    "favor_duplicate_names": ("FavorConfig.json", '{"DefaultFavorite":1,"defaultFavorite":2}'),
    "favor_menu": ("user_favorMenu.json", '[1,"a",[]]'),
    "file_menu": ("FileMenuConfig.json", '{"Files": "/from-files", "ShowType": "dir"}'),
    "file_menu_opened": ("FileMenuConfig.json", '{"CorvoOpenedFolders": [], "corvoopenedfolders": []}'),
    "text_actions": ("TextActionData.json", '{"actions":[{"note":1,"type":2,"title":"T","DATA":{"a":1}},'
                     '{"Type":"zexpression","Id":"x"},{"TYPE":"5"},{"Title":"no type"}],"Version":3}'),
    "ui_preferences": ("stow-lark-ui-preferences.json", '{"closeBehavior": "tray", "recentColors": ["#FF0000"]}'),
    "deep": ("ClipConfig.json", '{"blackList": ' + '[' * 200 + ']' * 200 + '}'),
}
for name, (file, content) in config_cases.items():
    data = content if isinstance(content, bytes) else content.encode()
    write("config_reader", name, bytes([config_files.index(file)]) + data)

# The history search's snapshot file: a row count (u16) and a payload, which the target seals
# under a valid header. Payloads of real snapshots are the target's generated inputs.
index_file_cases = {
    # No rows, no index: the smallest file that reads.
    "no_rows": struct.pack("<HQIIB", 0, 0, 0, 0, 0),
    # No rows, an index whose slot table is cut short.
    "no_rows_cut_index": struct.pack("<HQIIBQBI", 0, 0, 0, 0, 1, 0, 5, 4096),
    # One row promised, none there.
    "missing_row": struct.pack("<HQII", 1, 0, 1, 8) + b"code.exe" + struct.pack("<IQ", 1, 200),
}


def index_file_row(text, kind=0, flags=16):
    """One row whose search texts hold `text` (ASCII) as its one text, read by every test."""
    units = text.encode() + (b"\0" if len(text) % 2 else b"")
    form = struct.pack("<IIIB", 0, len(text), 0, 0)
    texts = (struct.pack("<BBI", kind, 0, len(units) // 2) + units + struct.pack("<I", 1) +
             form + form + struct.pack("<II", 1, 0) +
             struct.pack("<IIIII", 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF) +
             struct.pack("<IIIB", 0, 0, 0, 8) + struct.pack("<QQIB", 0, 0, 0, 0))
    fixed = struct.pack("<qqqiiiiIBB", 1, 1700000000, 0, 0, 0, 0, 0, 0, kind, flags)
    return fixed + struct.pack("<I", 1) + b"a" + texts


# Rows of plain texts, their index not built: the target builds it from the texts it read.
for name, texts in {"one_row": ["hello world"], "two_rows": ["meeting report", "zg x y"]}.items():
    head = struct.pack("<QI", 0, 1) + struct.pack("<I", 8) + b"code.exe" + struct.pack("<I", 1)
    rows = b"".join(index_file_row(text) for text in texts)
    end = len(head) + 8 + len(rows)
    index_file_cases[name] = (struct.pack("<H", len(texts)) + head + struct.pack("<Q", end) +
                              rows + b"\0")
for name, data in index_file_cases.items():
    write("history_index_file", name, data)


# HTML clips as the preview reads them: plain markup and CF_HTML documents, sound and broken.
cf_header = "Version:0.9\r\nStartHTML:{:08d}\r\nEndHTML:{:08d}\r\nStartFragment:{:08d}\r\nEndFragment:{:08d}\r\n"
body = "<html><body><!--StartFragment--><p><b>bold</b> words</p><!--EndFragment--></body></html>"
start = len(cf_header.format(0, 0, 0, 0))
cf_sound = cf_header.format(start, start + len(body), start + body.index("<p>"),
                            start + body.index("<!--EndFragment")) + body
html_seeds = {
    "paragraphs": "<h1>Title</h1><p>a <i>b</i>\n  c</p><p></p><div></div><hr><br>",
    "lists": "<ol start=5 reversed><li>x<li value=10>y<li style=display:none>z</ol><ul><li><ul><li>n</ul></ul>",
    "table": "<table><caption>c</caption><thead><tr><th>h<td>d</thead><tr>text only</tr></table>",
    "styles": '<font color=red face="Mono" size=7>f</font><span style="color:#0f0;background:rgb(1 2 3 / 50%);font:italic bold 12px serif;white-space:pre-line">s\n t</span>',
    "pre": "<pre>  kept\n\n   spaces</pre><p style=white-space:pre>x  y</p>",
    "images": '<img src="file:///tmp/x.png" alt="a"><img src="data:image/png;base64,iVBORw0KGgo=" alt="b"><img src="https://e.org/y.png"><img src=rel.png>',
    "dropped": "<script>x</script><style>p{}</style><svg><p>s</p></svg><template><p>t</p></template><noscript>n</noscript>",
    "misnested": "<b><i>a</b>c</i><p>d<b>e<div>f</b>g</div>",
    "cf_html_sound": cf_sound,
    "cf_html_backwards": cf_header.format(start, start + len(body), 200, 100) + body,
    "cf_html_no_tag": "Version:0.9\r\nStartHTML:10\r\nEndHTML:20\r\n",
}
for name, data in html_seeds.items():
    write("html_preview", name, data)
write("html_preview", "invalid_utf8", b"<p>\xff\xfe a \xc3</p><p>\xe2\x82</p>")


# Pasted HTML as the rich editor's paste hands it to the sanitiser: what another application's
# clipboard may carry, hostile or broken.
paste_seeds = {
    "script": "a<script>alert('</p>')</script>b<script><!--<script>x</script>--></script>c<script/>d</script>e",
    "event_handlers": '<p onclick="alert(1)" ONMOUSEOVER=x><img src=x onerror=alert(1)><b onload=y>t</b></p>',
    "javascript_links": '<a href="javascript:alert(1)">a</a><a href=" JaVaScRiPt:x">b</a><a href="java&#x09;script:x">c</a><a href="&#106;avascript&colon;x">d</a><a href="vbscript:msgbox">e</a>',
    "data_links": '<a href="data:text/html;base64,PHNjcmlwdD4=">a</a><img src="data:image/svg+xml,<svg onload=alert(1)>"><a href="https://e.org/?a=1&amp;b=2">ok</a><a href=page.html>rel</a>',
    "style_expressions": '<span style="color:expression(alert(1));background:url(javascript:x);font-weight:900 !important;font-size:99px">s</span><p style="color:&#101;xpression(x)">e</p><i class="ql-color-expression(x) ql-bg-url(x)">c</i>',
    "quill_classes": '<p class="ql-indent-3 ql-align-center ql-color-red ql-bg-#ff0">a</p><span class="ql-indent-2 ql-formula">E=mc<sup>2</sup></span><li class="ql-indent-9 ql-indent-+8">x</li>',
    "svg_math": "<svg><foreignObject><p>in</p><script>x</script></foreignObject><style>*{}</style></svg><math><mi>x</mi><annotation-xml><b>y</b></annotation-xml></math>z",
    "raw_text": "<title>t<b>x</b></title><textarea></textarea><img src=x></textarea><xmp><b></xmp><iframe src=x><p></iframe><noembed>n</noembed><noframes>f</noframes>ok<plaintext><b>rest",
    "lists": "<ul><li>a<ul><li>b<ol><li>c<ul><ul><ul><ul><ul><ul><ul><li>deep</li></ul></ul></ul></ul></ul></ul></ul></ol></ul></ul><ol><li>1<li>2</ol>",
    "blocks": "<h1>T</h1><h3 style='color:blue'>s</h3><blockquote><p>q</p></blockquote><pre>  a  b\n c </pre><table><tr><td>x</td></tr></table><hr><p>a<br><br>b<br></p>",
    "white_space": "one<p>Hello   <b>world</b> </p>\n\n<p> Second&nbsp; x</p>tail   ",
    "misnested": "<b><i>x</b>y</i><p>a<p>b</span></div><div/><br/>",
    "comments_doctype": "<!DOCTYPE html><!-- <script>x</script> -->a<!--->b<!-- x --!>c<?xml x?>d<![CDATA[<b>]]>e</ x>f",
    "references": "&lt;script&gt; &amp;amp; &copy &notit; &#0; &#x110000; &#128; &bogus; <a href='?a=1&copy=2&copy;'>x</a>",
    "attributes_broken": "<p =x a=\"1\"b c/ d= e='f'g><a href=\"x>y\">l</a><b class=\"unterminated",
    "cf_html_fragment": "<html><body><!--StartFragment--><p><b>bold</b> words</p><!--EndFragment--></body></html>",
    "class_colour_spaces": '<i class="ql-bg-ud&nbsp; xrl(x) ql-color-red&#x2003;">c</i>',
}
for name, data in paste_seeds.items():
    write("html_paste_sanitiser", name, data)
write("html_paste_sanitiser", "invalid_utf8", b"<p>\xff\xfe a \xc3</p><a href=\"\xe2\x82\">x</a>\x00<b>\xed\xa0\x80</b>\xef\xbb\xbf")
write("html_paste_sanitiser", "deep_nesting", "<div><b><li>" * 300 + "x" + "</i>" * 300)


# Animated PNGs as a hover preview reads them: sound ones and chunks that lie.
def png_chunk(kind, payload):
    import zlib
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF)


def rgba_rows(width, height, value):
    import zlib
    raw = b"".join(b"\x00" + bytes([value, 255 - value, 64, 255]) * width for _ in range(height))
    return zlib.compress(raw)


def apng(width, height, frames, plays=0, lie=None):
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    out += png_chunk(b"acTL", struct.pack(">II", len(frames), plays))
    seq = 0
    for index, (fw, fh, x, y, dispose, blend) in enumerate(frames):
        fctl = struct.pack(">IIIIIHHBB", seq, fw, fh, x, y, 1, 10, dispose, blend)
        seq += 1
        out += png_chunk(b"fcTL", fctl)
        data = rgba_rows(fw, fh, 40 * index)
        if index == 0:
            out += png_chunk(b"IDAT", data)
        else:
            out += png_chunk(b"fdAT", struct.pack(">I", seq) + data)
            seq += 1
    if lie == "cut":
        out = out[:-9]
    return out + png_chunk(b"IEND", b"")


write("apng_frames", "two_frames", apng(4, 4, [(4, 4, 0, 0, 0, 0), (2, 2, 1, 1, 1, 1)]))
write("apng_frames", "three_frames_previous", apng(6, 3, [(6, 3, 0, 0, 2, 0), (3, 3, 3, 0, 2, 1), (1, 1, 5, 2, 0, 0)], plays=2))
write("apng_frames", "frame_outside_canvas", apng(4, 4, [(4, 4, 0, 0, 0, 0), (4, 4, 2, 2, 0, 0)]))
write("apng_frames", "cut_short", apng(4, 4, [(4, 4, 0, 0, 0, 0), (2, 2, 0, 0, 0, 0)], lie="cut"))


# Still PNGs as the previews' row reader reads them: each colour type, the filters, a transparent
# colour, several IDAT chunks, and a broken checksum.
def still_png(width, height, color_type, depth, rows, palette=None, trns=None, pieces=1, bad_crc=False):
    import zlib
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0))
    if palette is not None:
        out += png_chunk(b"PLTE", palette)
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    data = zlib.compress(b"".join(rows))
    step = len(data) // pieces + 1
    for at in range(0, len(data), step):
        out += png_chunk(b"IDAT", data[at:at + step])
    if bad_crc:
        out = out[:-1] + bytes([out[-1] ^ 1])
    return out + png_chunk(b"IEND", b"")


write("png_rows", "rgba_paeth", still_png(5, 3, 6, 8, [bytes([4]) + bytes(range(y, y + 20)) for y in range(3)]))
write("png_rows", "rgb_filters", still_png(4, 5, 2, 8, [bytes([f]) + bytes(range(f * 3, f * 3 + 12)) for f in range(5)], pieces=3))
write("png_rows", "palette_trns", still_png(8, 2, 3, 2, [b"\x00\x1b\xe4", b"\x02\xff\x00"], palette=bytes(range(12)), trns=b"\x00\x80"))
write("png_rows", "grey_key", still_png(3, 2, 0, 8, [b"\x01\x05\x06\x07", b"\x03\x01\x02\x03"], trns=b"\x00\x06"))
write("png_rows", "rgba16", still_png(2, 2, 6, 16, [b"\x00" + bytes(range(16)), b"\x02" + bytes(range(16, 32))]))
write("png_rows", "bad_crc", still_png(2, 2, 0, 8, [b"\x00\x01\x02", b"\x00\x03\x04"], bad_crc=True))


# Bookmark texts: the first byte picks the reader (0: a Chromium-family Bookmarks file, 1: the
# launcher's bookmark tree), the rest is the text.
bookmark_cases = {
    "chromium_file": (0, '{"checksum":"x","roots":{"bookmark_bar":{"children":[{"id":"4","name":"A",'
                      '"type":"url","url":"https://a/"},{"children":[],"id":"5","name":"F","type":"folder"}],'
                      '"id":"1","name":"Bookmarks bar","type":"folder"},"other":{"children":[],"id":"2",'
                      '"name":"Other"},"synced":{"children":[],"id":"3","name":"Mobile"}},"version":1}'),
    "chromium_member_fallbacks": (0, '{"roots":{"other":{"guid":"g","title":"T","children":['
                                  '{"name":5,"title":"x","url":"u"},{"id":""},7]}}}'),
    "chromium_roots_not_object": (0, '{"roots":[]}'),
    "chromium_duplicate_roots": (0, '{"roots":{"other":{"id":"1","name":"a"},"other":{"id":"2"}}}'),
    "chromium_not_utf8": (0, b'{"roots":{"other":{"id":"1","name":"\xc3\x28"}}}'),
    "launcher_tree": (1, '[{"id":"r","children":[{"id":"a","name":"A","url":"https://a/"},'
                      '{"guid":"b","title":"B","children":[{"url":"https://c/"}]}]},{"x":1}]'),
    "launcher_empty": (1, '[]'),
    "launcher_id_not_string": (1, '[{"id":1,"children":[]}]'),
    "launcher_deep": (1, '[{"id":"r","children":[' + '{"id":"f","children":[' * 60 + ']}' * 60 + ']}]'),
}
for name, (reader, content) in bookmark_cases.items():
    data = content if isinstance(content, bytes) else content.encode()
    write("bookmarks_file", name, bytes([reader]) + data)


# Drops from other programs: the offered formats in order, each as a name length byte, the name,
# a 16-bit little-endian length and the bytes (length 0xFFFF: offered, but nothing comes).
def drop_format(name, data):
    name = name.encode()
    if data is None:
        return bytes([len(name)]) + name + b"\xff\xff"
    data = data if isinstance(data, bytes) else data.encode()
    return bytes([len(name)]) + name + struct.pack("<H", len(data)) + data


def utf16(text, bom=False):
    return (b"\xff\xfe" if bom else b"") + text.encode("utf-16-le")


def dib_block(width, height, bits=32):
    row = (width * bits // 8 + 3) // 4 * 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, row * height, 0, 0, 0, 0)
    return header + b"\x40" * (row * height)


tiny_png = still_png(2, 2, 2, 8, [b"\x00" + b"\x10\x20\x30" * 2] * 2)
drop_cases = {
    "text_utf8": [("text/plain;charset=utf-8", "h\u00e9llo"), ("text/plain", "plain")],
    "text_utf16": [("text/plain;charset=utf-16", utf16("wide \u00e9", bom=True))],
    "text_bad_surrogate": [("text/plain;charset=utf-16", b"\x00\xd8x\x00")],
    "text_nul_only": [("UTF8_STRING", b"\x00")],
    "text_missing_then_plain": [("text/plain;charset=utf-8", None), ("text/plain", "next")],
    "internal_token": [("application/x-stowlark-internal-drag-v1", b"tok\x00junk"),
                       ("text/plain", "t")],
    "internal_token_long": [("application/x-stowlark-internal-drag-v1", "t" * 257)],
    "uri_list": [("text/uri-list", "# c\r\nfile:///home/u/a%20b\r\nhttps://x/\r\n"
                  "file://localhost/tmp/c\r\n")],
    "uri_list_not_utf8": [("text/uri-list", "file:///bad%ff%fe\r\n"), ("text/plain", "t")],
    "uri_list_nul": [("text/uri-list", "file:///a%00b\r\n")],
    "gnome_files": [("x-special/gnome-copied-files", "copy\nfile:///one\nfile:///two")],
    "html_utf8": [("text/html", "<b>bold</b>"), ("chromium/x-source-url", "https://a/")],
    "html_utf16": [("text/html", utf16("<i>x</i>", bom=True))],
    "html_cf_html": [("text/html", "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000141"
                      "\r\nStartFragment:0000000119\r\nEndFragment:0000000127\r\n<html><body>"
                      "<!--StartFragment-->x<!--EndFragment--></body></html>")],
    "html_nul_only": [("text/html", b"\x00\x00\x00\x00")],
    "rich_edit": [("QQ_Unicode_RichEdit_Format", utf16("<QQRichEditFormat>a</QQRichEditFormat>")),
                  ("WeChat_RichEdit_Format", b"\x00\x00")],
    "launcher_action": [("ulvoran-action-item-json", '{"Id":"a1","Title":"T"}'),
                        ("Ulvoran.Common.ActionItem", b"\x00\x01\x00\x00\x00\xff\xff")],
    "launcher_broken": [("Vendor.ActionItemDrag.Format", "not json"), ("text/plain", "t")],
    "launcher_steps": [("ulvoran-action-steps", "\ufeffstep"), ("text/plain", "t")],
    "png": [("image/png", tiny_png), ("CF_DIB", b"broken")],
    "png_no_signature": [("image/png", b"GIF89a"), ("CF_DIB", dib_block(2, 2))],
    "dib_only": [("CF_DIB", dib_block(3, 2)), ("CF_DIBV5", None)],
    "dib_truncated": [("CF_DIB", dib_block(3, 2)[:50])],
    "bmp_file": [("image/bmp", b"BM" + struct.pack("<IHHI", 14 + 40 + 16, 0, 0, 54) +
                  dib_block(2, 2, 32))],
    "jpeg_broken": [("image/jpeg", b"\xff\xd8\xff\xe0garbage")],
    "nothing_usable": [("chromium/x-source-url", "https://a/"), ("application/x-other", "x")],
}
for name, formats in drop_cases.items():
    write("native_drop", name, b"".join(drop_format(n, d) for n, d in formats))


# A launcher connection's byte stream: the first byte picks how the stream is cut into reads,
# then length-prefixed message frames one after another.
def pipe_frames(*bodies, cut=0):
    out = bytes([cut])
    for body in bodies:
        data = body.encode() if isinstance(body, str) else body
        out += struct.pack("<I", len(data)) + data
    return out


pipe_cases = {
    "request_camel_case": pipe_frames('{"version":1,"type":"request","id":5,"method":"m"}'),
    "response_and_error": pipe_frames(
        '{"Version":1,"Type":"response","Id":3,"Payload":null,"Extra":[1,2]}',
        '{"Version":1,"Type":"error","Id":4,"ErrorCode":"remote_error","ErrorMessage":"忙"}',
        cut=3),
    "array_cancel": pipe_frames('[1,"cancel",9]', '[1,"error",2,null,null,"c","t"]', cut=1),
    "request_with_payload": pipe_frames(
        '{"Version":1,"Type":"request","Id":7,"Method":"ulvoran.evaluateExpression",'
        '"Payload":{"Expression":"1+1","ParametersJson":"{}"}}', cut=5),
    "white_space_around": pipe_frames(' {"Version":1,"Type":"cancel","Id":1}\r\n'),
    "repeated_field": pipe_frames('{"Version":1,"Id":1,"id":2,"Type":"response"}'),
    "repeated_payload_key": pipe_frames(
        '{"Version":1,"Type":"response","Id":2,"X":0,"X":1,"Payload":{"a":1,"a":[2]}}', cut=2),
    "repeated_field_and_payload_key": pipe_frames(
        '{"Version":1,"Type":"response","Id":2,"Payload":{"a":1,"a":2},"type":"error"}'),
    "wrong_version": pipe_frames('{"Version":2,"Type":"request","Id":1}'),
    "fractional_version": pipe_frames('{"Version":1.0,"Type":"request","Id":1}'),
    "id_out_of_range": pipe_frames('{"Version":1,"Type":"cancel","Id":9223372036854775808}'),
    "trailing_text": pipe_frames('{"Version":1,"Type":"cancel","Id":1}x'),
    "zero_length": bytes([0]) + struct.pack("<I", 0) + b"{}",
    "length_above_bound": bytes([2]) + struct.pack("<I", 67108865) + b"{",
    "truncated_length": bytes([0]) + b"\x05\x00",
    "truncated_body": bytes([4]) + struct.pack("<I", 40) + b'{"Version":1',
    "unknown_type_then_more": pipe_frames('{"Version":1,"Type":"CANCEL","Id":1}', '[1,"cancel",2]'),
}
for name, data in pipe_cases.items():
    write("pipe_frame", name, data)


# The launcher's payloads: the bytes under one of its formats. Serialized objects are written
# record by record (integers little-endian, strings length-prefixed in 7-bit groups).
MARKER = bytes.fromhex("96a79efd133b7043a67956106bb288fb")


def nrbf_string(text):
    data = text.encode() if isinstance(text, str) else text
    length, out = len(data), b""
    while True:
        group = length & 0x7F
        length >>= 7
        out += bytes([group | (0x80 if length else 0)])
        if not length:
            return out + data


def nrbf_header(root=1):
    return b"\x00" + struct.pack("<iiii", root, -1, 1, 0)


def nrbf_library(library_id, name="Ulvoran.Common"):
    return b"\x0c" + struct.pack("<i", library_id) + nrbf_string(name)


def nrbf_object_string(object_id, text):
    return b"\x06" + struct.pack("<i", object_id) + nrbf_string(text)


def nrbf_item_class(object_id, names, library_id=2):
    out = b"\x05" + struct.pack("<i", object_id) + nrbf_string("Ulvoran.Common.ActionItem")
    out += struct.pack("<i", len(names)) + b"".join(nrbf_string(f"<{n}>k__BackingField")
                                                     for n in names)
    return out + b"\x01" * len(names) + struct.pack("<i", library_id)


item_stream = (nrbf_header() + nrbf_library(2) + nrbf_item_class(1, ["Id", "Title", "Icon"]) +
               nrbf_object_string(3, "act-1") + nrbf_object_string(4, "Rename") + b"\x0a\x0b")
payload_cases = {
    "text_utf8_action": '{"Id":"a1","Title":"T"}',
    "text_utf8_bom": b"\xef\xbb\xbf" + '{"Id":"a1"}'.encode(),
    "text_utf16_action": utf16('{"Id":"w1"}'),
    "text_utf16_bom_odd": utf16("x", bom=True) + b"\x00",
    "text_lone_surrogate": b"\xff\xfe\x00\xd8",
    "serialized_string": MARKER + nrbf_header() + nrbf_object_string(1, '{"Id":"s1"}') + b"\x0b",
    "serialized_string_trailing": MARKER + nrbf_header() + nrbf_object_string(1, "x") +
    b"\x0b\x00\x00\x01",
    "serialized_item": MARKER + item_stream,
    "serialized_item_bare": item_stream + b"\x00" * 8,
    "serialized_item_cut": MARKER + item_stream[:40],
    "serialized_long_length": MARKER + nrbf_header() + b"\x06\x01\x00\x00\x00\xff\xff\xff\xff\x08",
    "serialized_null_runs": MARKER + nrbf_header() + b"\x10" + struct.pack("<ii", 1, 300000) +
    b"\x0e" + struct.pack("<i", 300000) + b"\x0b",
}
for name, data in payload_cases.items():
    write("launcher_payload", name, data)
