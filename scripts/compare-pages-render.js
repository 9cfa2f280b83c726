// Turns a template of the comparison set into a page, for the kinds that need
// the template's own engine: scripts/compare-pages runs it with the engines
// that it installed under build/compare-pages/node.
//
// usage: node compare-pages-render.js KIND SOURCE ARGUMENT OUT.html
//   mailgen     SOURCE = the mailgen package folder, ARGUMENT = THEME:EXAMPLE
//               (one of the package's own examples, drawn in that theme)
//   handlebars  SOURCE = a module that exports the template as a string,
//               ARGUMENT = unused; drawn with the sample shop below
//   covalent    SOURCE = unused, ARGUMENT = the template's index in the
//               package's list (its MJML, compiled by the package)
"use strict";

const fs = require("fs");
const path = require("path");
const vm = require("vm");

const [kind, source, argument, out] = process.argv.slice(2);
if (!out) {
	console.error("usage: node compare-pages-render.js KIND SOURCE ARGUMENT OUT.html");
	process.exit(2);
}

// A shop and an order as a reader of these mails would see them filled in.
const shop = {
	shopName: "Harbour Books",
	legalName: "Harbour Books Ltd",
	contactEmail: "help@harbour-books.example",
	copyrightDate: "2026",
	emailLogo: "https://harbour-books.example/logo.png",
	placeholderImage: "https://harbour-books.example/placeholder.png",
	physicalAddress: { address: "12 Quay Street", city: "Bristol", region: "Avon", postal: "BS1 4DJ" },
	socialLinks: {
		display: true,
		facebook: { display: true, icon: "https://harbour-books.example/fb.png", link: "#" },
		twitter: { display: true, icon: "https://harbour-books.example/tw.png", link: "#" },
		googlePlus: { display: false },
	},
	order: { referenceId: "HB-20931" },
	orderDate: "24 December 2026",
	orderUrl: "https://harbour-books.example/orders/HB-20931",
	combinedItems: [
		{ quantity: 1, price: { displayAmount: "£12.99" }, variantTitle: "The Sea Around Us (paperback)",
			imageURLs: { thumbnail: "https://harbour-books.example/sea.png" } },
		{ quantity: 2, price: { displayAmount: "£8.50" }, variantTitle: "Tide Tables 2027",
			imageURLs: { thumbnail: "https://harbour-books.example/tides.png" } },
	],
	billing: {
		subtotal: "£29.99", shipping: "£3.00", taxes: "£0.00", discounts: "£0.00", total: "£32.99",
		refunds: [{ displayAmount: "£8.50" }], adjustedTotal: "£24.49",
		address: { fullName: "Ada Marsh" },
		payments: [{ displayName: "Visa ending 4242", displayAmount: "£32.99" }],
	},
	shipping: {
		address: { fullName: "Ada Marsh", address: "3 Mill Lane", city: "Bath", region: "Somerset",
			postal: "BA1 2QT" },
		carrier: "Royal Mail", tracking: "RM123456789GB",
	},
	currentUserName: "Tom Reed", invitedUserName: "Ada Marsh", groupName: "Shop managers",
	url: "https://harbour-books.example/invite", passwordResetUrl: "https://harbour-books.example/reset",
	verificationUrl: "https://harbour-books.example/verify",
	confirmationUrl: "https://harbour-books.example/confirm",
	userEmailAddress: "ada@marsh.example",
};

function renderMailgen() {
	const [theme, example] = argument.split(":");
	let script = fs.readFileSync(path.join(source, "examples", example + ".js"), "utf8");
	// The example writes preview.html beside it; draw it in the theme asked for.
	script = script.replace(/theme:\s*'[^']*'/, "theme: '" + theme + "'");
	const sandbox = { console: { log() {}, error: console.error } };
	const written = {};
	const fsStub = {
		writeFileSync: (file, data) => {
			written[file] = data;
		},
	};
	sandbox.require = (name) => {
		if (name === "../") return require(source);
		if (name === "fs") return fsStub;
		return require(name);
	};
	vm.runInNewContext(script, sandbox, { filename: example + ".js" });
	if (!written["preview.html"]) throw new Error("the example wrote no preview.html");
	return written["preview.html"];
}

function renderHandlebars() {
	const Handlebars = require("handlebars");
	const text = fs.readFileSync(source, "utf8");
	const start = text.indexOf("`");
	const end = text.lastIndexOf("`");
	if (start < 0 || end <= start) throw new Error("no template string in " + source);
	return Handlebars.compile(text.slice(start + 1, end))(shop);
}

function renderCovalent() {
	// The package's MJML compiler expects a browser's global object.
	global.window = globalThis;
	const covalent = require("@covalent/email-templates");
	const templates = covalent.getEmailTemplates();
	const template = templates[Number(argument)];
	if (!template) throw new Error("no template " + argument + " of " + templates.length);
	return covalent.getHtmlTemplate(template.content);
}

const renderers = { mailgen: renderMailgen, handlebars: renderHandlebars, covalent: renderCovalent };
if (!renderers[kind]) {
	console.error("unknown kind " + kind);
	process.exit(2);
}
fs.writeFileSync(out, renderers[kind](), "utf8");
